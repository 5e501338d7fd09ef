// The column rasteriser, portable form: a face facing the viewer has its
// edges scanned into two crossings per screen column, then every column is
// filled as one vertical span with its shade interpolated from top to bottom.
// The DOS build links render/i386/raster.cpp in its place.
#include "driver/scene.h"
#include "hw/hw.h"
#include "pc/ports.h"
#include "render/raster.h"

namespace {

inline int16_t ClampColumn(int16_t x) {
  return x < 0 ? 0 : (x > pc::SCREEN_WIDTH ? pc::SCREEN_WIDTH : x);
}

}  // namespace

ColumnTableType ColumnTable;
// Until the next face's reset, the last face's range: the only columns that
// can hold crossings. It starts as the whole (zero-filled) table.
int16_t MinColumn = 0;
int16_t MaxColumn = pc::SCREEN_WIDTH;

// Positive when a, b, c run clockwise on the screen (y grows downwards).
// The products are full 32-bit, and so is the difference, wrapping.
bool FacingTest(uint16_t a, uint16_t b, uint16_t c) {
  const ViewVertex& v1 = ViewVertices[a];
  const ViewVertex& v2 = ViewVertices[b];
  const ViewVertex& v3 = ViewVertices[c];
  const int32_t pa = static_cast<int32_t>(static_cast<int16_t>(v1.ScreenY - v2.ScreenY)) *
                     static_cast<int16_t>(v3.ScreenX - v2.ScreenX);
  const int32_t pb = static_cast<int32_t>(static_cast<int16_t>(v1.ScreenX - v2.ScreenX)) *
                     static_cast<int16_t>(v3.ScreenY - v2.ScreenY);
  return static_cast<int32_t>(static_cast<uint32_t>(pa) - static_cast<uint32_t>(pb)) > 0;
}

// Farthest first: nearer faces overwrite what lies behind them.
void DrawFaces() {
  for (uint16_t i = FaceCount; i-- > 0;) {
    DrawFace(Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
  }
}

// The face's range starts empty and grows with each edge.
void DrawFace(uint16_t a, uint16_t b, uint16_t c) {
  if (!FacingTest(a, b, c)) return;
  ResetColumnTable();
  MinColumn = pc::SCREEN_WIDTH;
  MaxColumn = 0;
  ScanEdge(a, b);
  ScanEdge(b, c);
  ScanEdge(c, a);
  DrawColumns(MinColumn, static_cast<int16_t>(MaxColumn - MinColumn));
}

// Only the last face's range can hold crossings (see MinColumn), so emptying
// it empties the whole table, at a fraction of the cost of all 320 columns.
void ResetColumnTable() {
  for (int16_t c = MinColumn; c < MaxColumn; ++c) {
    ColumnTable.Y[c].FirstY = EMPTY_SLOT;
    ColumnTable.Y[c].SecondY = EMPTY_SLOT;
  }
}

// Covers columns xL to xR - 1. Slope and shade step come from the whole
// edge, and the accumulators at the first visible column are what stepping
// from the left end would have given, so a face drawn partly off either
// border keeps exactly the pixels it has when drawn whole.
void ScanEdge(uint16_t a, uint16_t b) {
  const ViewVertex* left = &ViewVertices[a];
  const ViewVertex* right = &ViewVertices[b];
  if (right->ScreenX <= left->ScreenX) {
    left = &ViewVertices[b];
    right = &ViewVertices[a];
  }
  const int16_t xl = left->ScreenX, xr = right->ScreenX;
  const int16_t range_left = ClampColumn(xl), range_right = ClampColumn(xr);
  if (range_left < MinColumn) MinColumn = range_left;
  if (range_right > MaxColumn) MaxColumn = range_right;
  const int16_t n = static_cast<int16_t>(xr - xl);
  if (n == 0) return;  // vertical: widens the range, crosses no column

  const uint8_t sl = static_cast<uint8_t>(left->Intensity);
  const uint8_t sr = static_cast<uint8_t>(right->Intensity);
  const int32_t row_step =
      static_cast<int32_t>(static_cast<int16_t>(right->ScreenY - left->ScreenY)) * 65536 / n;
  const int16_t shade_step =
      static_cast<int16_t>(static_cast<int8_t>(static_cast<uint8_t>(sr - sl)) * 256 / n);

  // Wrapping sums: the row in 16.16, the shade in 8.8.
  uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(left->ScreenY)) << 16;
  uint16_t shade = static_cast<uint16_t>(sl << 8);
  int16_t c = xl;
  if (c < 0) {
    const uint16_t skipped = static_cast<uint16_t>(-c);
    row += static_cast<uint32_t>(skipped) * static_cast<uint32_t>(row_step);
    shade = static_cast<uint16_t>(shade + skipped * static_cast<uint16_t>(shade_step));
    c = 0;
  }
  for (; c < range_right; ++c) {
    ColumnCrossings& y = ColumnTable.Y[c];
    ColumnShades& s = ColumnTable.Shade[c];
    const int16_t at = static_cast<int16_t>(row >> 16);
    const uint8_t shade_byte = static_cast<uint8_t>(shade >> 8);
    if (y.FirstY == EMPTY_SLOT) {
      y.FirstY = at;
      s.FirstShade = shade_byte;
    } else {
      y.SecondY = at;
      s.SecondShade = shade_byte;
    }
    row += static_cast<uint32_t>(row_step);
    shade = static_cast<uint16_t>(shade + static_cast<uint16_t>(shade_step));
  }
}

// Every pixel of a column lies in one plane, so a span costs one map-mask
// write and then walks down the page a row (80 bytes) at a time. The mask
// carries its plane bit twice (11h, 22h, 44h, 88h): rotating it selects the
// next plane, and the bit leaving bit 7 says the byte offset moves on.
void DrawColumns(int16_t start, int16_t count) {
  if (count < 1 || count > pc::SCREEN_WIDTH) return;
  pc::OutByte(pc::SEQUENCER_INDEX, pc::SEQ_MAP_MASK);
  uint16_t page_byte = static_cast<uint16_t>(DrawPage + (static_cast<uint16_t>(start) >> 2));
  uint8_t mask = static_cast<uint8_t>(0x11 << (start & 3));
  const int16_t end = static_cast<int16_t>(start + count);
  for (int16_t c = start; c < end; ++c) {
    const ColumnCrossings& y = ColumnTable.Y[c];
    const ColumnShades& s = ColumnTable.Shade[c];
    // Selects rather than branches: which slot holds the top changes from
    // face to face. Equal rows draw nothing, so either order serves them.
    const bool first_on_top = y.SecondY > y.FirstY;
    const int16_t top = first_on_top ? y.FirstY : y.SecondY;
    const int16_t bottom = first_on_top ? y.SecondY : y.FirstY;
    const uint8_t top_shade = first_on_top ? s.FirstShade : s.SecondShade;
    const uint8_t bottom_shade = first_on_top ? s.SecondShade : s.FirstShade;
    // Clamped to one past the last row, so a span reaching below the screen
    // still fills row 199; the shades keep their end values. A span wholly
    // above or below the screen comes out with no height.
    const int16_t shown_top = top < 0 ? 0 : top;
    const int16_t shown_bottom = bottom > pc::SCREEN_HEIGHT ? pc::SCREEN_HEIGHT : bottom;
    const int16_t h = static_cast<int16_t>(shown_bottom - shown_top);
    if (h > 0) {
      const int16_t step = static_cast<int16_t>(
          static_cast<int8_t>(static_cast<uint8_t>(bottom_shade - top_shade)) * 256 / h);
      pc::OutByte(pc::SEQUENCER_DATA, mask);
      // The first pixel already carries one step; row shown_bottom is not
      // written.
      uint16_t at = static_cast<uint16_t>(page_byte + RowOffsetTable[shown_top]);
      uint16_t shade = static_cast<uint16_t>(top_shade << 8);
      for (int16_t i = 0; i < h; ++i, at = static_cast<uint16_t>(at + BYTES_PER_ROW)) {
        shade = static_cast<uint16_t>(shade + static_cast<uint16_t>(step));
        pc::VideoWriteByte(at, static_cast<uint8_t>(shade >> 8));
      }
    }
    mask = static_cast<uint8_t>((mask << 1) | (mask >> 7));
    page_byte = static_cast<uint16_t>(page_byte + (mask & 1));
  }
}
