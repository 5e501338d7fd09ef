// The column rasteriser's table and range and the facing test. Its three
// loops, the reset, the edge scan and the column fill, are in columns.cpp,
// which the 16-bit build replaces by hand-written forms.
#include "render/raster.h"

#include "driver/scene.h"

ColumnTableType ColumnTable;
// Between two faces only the last face's range can hold crossings. The table
// starts out zero-filled rather than empty, so the range first covers it all.
int16_t MinColumn = 0;
int16_t MaxColumn = 320;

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
