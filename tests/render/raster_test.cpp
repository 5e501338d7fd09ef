// The column rasteriser: the facing test, edges scanned into the column
// table (with the worked example and clipping at both borders checked
// against an unclipped scan on a wider table), and spans drawn through the
// map mask into the draw page of the virtual PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "driver/scene.h"
#include "hw/hw.h"
#include "pc/ports.h"
#include "pc/virtual/inspect.h"
#include "render/raster.h"
#include "scene_setup.h"

namespace {

using render_test::PutScreenVertex;

// The face steps of the frame loop for vertices 0, 1, 2; true when drawn.
bool ScanFace() {
  if (!FacingTest(0, 1, 2)) return false;
  // The reset clears only the range still held in MinColumn and MaxColumn, so it has to run before
  // the next two lines overwrite that range. The other way round, the last face's crossings would
  // stay in the table.
  ResetColumnTable();
  // An inverted range, 320 down to 0, stands for no columns yet: the first edge's ends narrow it
  // from both sides.
  MinColumn = pc::SCREEN_WIDTH;
  MaxColumn = 0;
  // The edge order decides which crossing lands in the first slot and which in the second, and the
  // tests below compare the slots one by one. WideTable::ScanFace keeps the same order for that
  // reason.
  ScanEdge(0, 1);
  ScanEdge(1, 2);
  ScanEdge(2, 0);
  return true;
}

TEST(FacingTest, ClockwiseOnScreenIsDrawn) {
  struct Case {
    int16_t x1, y1, x2, y2, x3, y3;
    bool drawn;
  };
  // The sign comes from (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1), and zero is not drawn. The
  // first row gives 4 * 10 - (-4) * 2 = 48. In the last row 60000 * 1 would be positive, but the
  // difference wraps to -5536, so the face is dropped.
  const Case cases[] = {
      {4, 10, 8, 6, 6, 20, true},     // the worked example, A - B = 48
      {4, 10, 6, 20, 8, 6, false},    // the same face counter-clockwise
      {0, 0, 200, 0, 0, 200, true},   // A - B = 40000 needs full 32-bit products
      {0, 0, 10, 10, 20, 20, false},  // three points on a line
      {5, 5, 5, 5, 9, 1, false},      // two corners in one place
      // Differences wrap in 16 bits: -30000 - 30000 reads as 5536.
      {-30000, 0, 30000, 0, -30000, 1, false},
  };
  for (const Case& c : cases) {
    render_test::ClearScene();
    PutScreenVertex(0, c.x1, c.y1, 0);
    PutScreenVertex(1, c.x2, c.y2, 0);
    PutScreenVertex(2, c.x3, c.y3, 0);
    EXPECT_EQ(FacingTest(0, 1, 2), c.drawn)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.x3 << "," << c.y3;
  }
}

// A reset empties the range the last face's scan could write, which the
// frame loop leaves in MinColumn and MaxColumn: here all of it.
TEST(ResetColumnTable, EmptiesTheRowSlotsOnly) {
  MinColumn = 0;
  MaxColumn = pc::SCREEN_WIDTH;
  ColumnTable.Y[0] = ColumnCrossings{1, 2};
  ColumnTable.Y[pc::SCREEN_WIDTH - 1] = ColumnCrossings{3, 4};
  ColumnTable.Shade[7] = ColumnShades{5, 6};
  ResetColumnTable();
  for (int c = 0; c < pc::SCREEN_WIDTH; ++c) {
    ASSERT_EQ(ColumnTable.Y[c].FirstY, EMPTY_SLOT) << "column " << c;
    ASSERT_EQ(ColumnTable.Y[c].SecondY, EMPTY_SLOT) << "column " << c;
  }
  // The shades outlive the reset because an empty row slot already marks the shade beside it as
  // meaningless.
  EXPECT_EQ(ColumnTable.Shade[7].FirstShade, 5);
  EXPECT_EQ(ColumnTable.Shade[7].SecondShade, 6);
}

struct Crossing {
  int16_t y;
  uint8_t shade;
};
// The crossings expected in one column, in the order they were scanned and not from top to bottom.
struct ColumnExpect {
  int16_t column;
  Crossing first, second;
};

void ExpectColumns(const std::vector<ColumnExpect>& columns) {
  for (const ColumnExpect& e : columns) {
    // The shade beside an empty slot is whatever an earlier face left.
    EXPECT_EQ(ColumnTable.Y[e.column].FirstY, e.first.y) << "column " << e.column;
    if (e.first.y != EMPTY_SLOT) {
      EXPECT_EQ(ColumnTable.Shade[e.column].FirstShade, e.first.shade) << "column " << e.column;
    }
    EXPECT_EQ(ColumnTable.Y[e.column].SecondY, e.second.y) << "column " << e.column;
    if (e.second.y != EMPTY_SLOT) {
      EXPECT_EQ(ColumnTable.Shade[e.column].SecondShade, e.second.shade) << "column " << e.column;
    }
  }
}

TEST(ScanEdge, WorkedExampleFace) {
  render_test::ClearScene();
  PutScreenVertex(0, 4, 10, 8);
  PutScreenVertex(1, 8, 6, 16);
  PutScreenVertex(2, 6, 20, 0);
  ASSERT_TRUE(ScanFace());
  EXPECT_EQ(MinColumn, 4);
  EXPECT_EQ(MaxColumn, 8);
  // Edge 0-1 fills columns 4 to 7 first, then edge 1-2 adds 6 and 7, and edge 2-0 adds 4 and 5.
  // Column 5 gets row 9 from the first edge and 10 + 10 / 2 = 15 from the last. Column 8 stays
  // empty because an edge leaves out its right end.
  ExpectColumns({{4, {10, 8}, {10, 8}},
                 {5, {9, 10}, {15, 4}},
                 {6, {8, 12}, {20, 0}},
                 {7, {7, 14}, {13, 8}},
                 {3, {EMPTY_SLOT, 0}, {EMPTY_SLOT, 0}},
                 {8, {EMPTY_SLOT, 0}, {EMPTY_SLOT, 0}}});
}

TEST(ScanEdge, RowsRoundDownAndEitherEndMayComeFirst) {
  // Row slope -43690, shade step 853: rows 0, -1, -2 and shades 0, 3, 6.
  for (int flipped = 0; flipped < 2; ++flipped) {
    render_test::ClearScene();
    PutScreenVertex(0, 0, 0, 0);
    PutScreenVertex(1, 3, -2, 10);
    ResetColumnTable();
    MinColumn = pc::SCREEN_WIDTH;
    MaxColumn = 0;
    // Both directions must give the same crossings, since two faces sharing an edge may walk it in
    // opposite directions.
    if (flipped)
      ScanEdge(1, 0);
    else
      ScanEdge(0, 1);
    EXPECT_EQ(MinColumn, 0);
    EXPECT_EQ(MaxColumn, 3);
    ExpectColumns({{0, {0, 0}, {EMPTY_SLOT, 0}},
                   {1, {-1, 3}, {EMPTY_SLOT, 0}},
                   {2, {-2, 6}, {EMPTY_SLOT, 0}},
                   {3, {EMPTY_SLOT, 0}, {EMPTY_SLOT, 0}}});
  }
}

TEST(ScanEdge, VerticalEdgeWidensTheRangeOnly) {
  render_test::ClearScene();
  PutScreenVertex(0, 50, 0, 0);
  PutScreenVertex(1, 50, 90, 30);
  ResetColumnTable();
  MinColumn = pc::SCREEN_WIDTH;
  MaxColumn = 0;
  ScanEdge(0, 1);
  EXPECT_EQ(MinColumn, 50);
  // The range is half open, so equal ends mean zero columns to draw.
  EXPECT_EQ(MaxColumn, 50);
  for (int c = 0; c < pc::SCREEN_WIDTH; ++c)
    ASSERT_EQ(ColumnTable.Y[c].FirstY, EMPTY_SLOT) << "column " << c;
}

// The edge scan without any border handling, on a table wide enough for
// every column an edge of the test faces reaches.
struct WideTable {
  // Column c is kept at index c - LEFT, so column 0 sits at 2048 and columns -2048 to 2047 fit.
  // Scan does no bounds check; a new test face must keep its corners inside that span.
  static const int LEFT = -2048, WIDTH = 4096;
  int16_t first[WIDTH], second[WIDTH];
  uint8_t first_shade[WIDTH], second_shade[WIDTH];
  int min_column, max_column;

  // The range starts at the same inverted values as in the program's scan. A face wholly off the
  // left therefore keeps max_column at 0, and one wholly off the right keeps min_column at 320,
  // which still match after clamping.
  void Reset() {
    std::fill(first, first + WIDTH, EMPTY_SLOT);
    std::fill(second, second + WIDTH, EMPTY_SLOT);
    min_column = pc::SCREEN_WIDTH;
    max_column = 0;
  }
  void Scan(const ViewVertex& a, const ViewVertex& b) {
    // Walking from the left end makes the result independent of the direction in which the edge is
    // given. On a tie the choice does not matter, as n is then 0.
    const ViewVertex& l = b.ScreenX <= a.ScreenX ? b : a;
    const ViewVertex& r = b.ScreenX <= a.ScreenX ? a : b;
    min_column = std::min<int>(min_column, l.ScreenX);
    max_column = std::max<int>(max_column, r.ScreenX);
    const int16_t n = static_cast<int16_t>(r.ScreenX - l.ScreenX);
    if (n == 0) return;
    // Row change per column in 16.16 fixed point. The difference is cut to 16 bits first, so the
    // product fits in 32 bits, and the division drops the fraction towards zero: -2 * 65536 / 3 is
    // -43690.
    const int32_t s = static_cast<int16_t>(r.ScreenY - l.ScreenY) * 65536 / n;
    // The shade difference wraps to a signed byte: from 200 to 10 it is -190, which reads as 66.
    // Shades from 0 to 64 are too close together to wrap.
    const int8_t d =
        static_cast<int8_t>(static_cast<uint8_t>(r.Intensity) - static_cast<uint8_t>(l.Intensity));
    const int16_t t = static_cast<int16_t>(d * 256 / n);
    // Unsigned arithmetic lets a negative row be shifted and stepped without signed overflow.
    // Taking the high word rounds down: after one step of -43690 from row 0 it is FFFFh, which is
    // row -1.
    uint32_t row = static_cast<uint32_t>(l.ScreenY) << 16;
    uint16_t shade = static_cast<uint16_t>(static_cast<uint8_t>(l.Intensity) << 8);
    // Stopping short of the right end keeps a corner shared by two edges from being counted twice,
    // so each column from the leftmost corner up to the rightmost gets exactly two crossings from
    // a triangle.
    for (int k = 0; k < n; ++k) {
      const int c = l.ScreenX + k - LEFT;
      if (first[c] == EMPTY_SLOT) {
        first[c] = static_cast<int16_t>(row >> 16);
        first_shade[c] = static_cast<uint8_t>(shade >> 8);
      } else {
        second[c] = static_cast<int16_t>(row >> 16);
        second_shade[c] = static_cast<uint8_t>(shade >> 8);
      }
      row += static_cast<uint32_t>(s);
      shade = static_cast<uint16_t>(shade + t);
    }
  }
  void ScanFace() {
    Reset();
    Scan(ViewVertices[0], ViewVertices[1]);
    Scan(ViewVertices[1], ViewVertices[2]);
    Scan(ViewVertices[2], ViewVertices[0]);
  }
};

// One instance shared by the tests. Its ScanFace resets it and reads ViewVertices, so PutFace has
// to come first.
WideTable Reference;

struct Face {
  int16_t x1, y1, s1, x2, y2, s2, x3, y3, s3;
};

void PutFace(const Face& f) {
  render_test::ClearScene();
  PutScreenVertex(0, f.x1, f.y1, f.s1);
  PutScreenVertex(1, f.x2, f.y2, f.s2);
  PutScreenVertex(2, f.x3, f.y3, f.s3);
}

// Faces across the left border, the right border, both, and wholly off
// either side, then random faces reaching up to two screens beyond each side.
std::vector<Face> BorderFaces() {
  std::vector<Face> faces = {
      {-40, 20, 0, 60, 10, 64, 30, 150, 32},    {-300, 0, 64, 100, 199, 0, -100, 199, 20},
      {280, 30, 10, 400, 60, 60, 300, 180, 0},  {250, -20, 5, 900, 100, 64, 319, 230, 30},
      {-500, 10, 0, 800, 20, 64, 100, 190, 40}, {-90, 10, 1, -10, 20, 2, -50, 90, 3},
      {330, 10, 1, 400, 20, 2, 360, 90, 3},     {0, 0, 0, 320, 0, 64, 0, 199, 64},
      {-1, 5, 3, 319, 100, 9, 100, 150, 60},    {-1000, -300, 0, 1300, 100, 64, 160, 500, 30},
  };
  // The fixed seed repeats the same faces on each run, so a failing face number can be found
  // again.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> x(-640, 960), y(-120, 320), shade(0, 64);
  while (faces.size() < 400) {
    // Values in a braced list are evaluated from left to right, so the draws fall into the fields
    // in a fixed order; arguments of an ordinary call would have no such guarantee.
    faces.push_back(Face{static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random)),
                         static_cast<int16_t>(shade(random)), static_cast<int16_t>(x(random)),
                         static_cast<int16_t>(y(random)), static_cast<int16_t>(shade(random)),
                         static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random)),
                         static_cast<int16_t>(shade(random))});
  }
  return faces;
}

TEST(ScanEdge, ClippedBordersKeepTheCrossingsOfTheWholeFace) {
  int drawn = 0;
  for (const Face& f : BorderFaces()) {
    PutFace(f);
    if (!ScanFace()) continue;
    ++drawn;
    Reference.ScanFace();
    // The upper limit is 320 and not 319, because the range's end is the column after the last
    // one.
    const auto clamp = [](int c) {
      return static_cast<int16_t>(std::clamp<int>(c, 0, pc::SCREEN_WIDTH));
    };
    ASSERT_EQ(MinColumn, clamp(Reference.min_column)) << "face starting at x " << f.x1;
    ASSERT_EQ(MaxColumn, clamp(Reference.max_column)) << "face starting at x " << f.x1;
    for (int c = 0; c < pc::SCREEN_WIDTH; ++c) {
      const int w = c - WideTable::LEFT;
      ASSERT_EQ(ColumnTable.Y[c].FirstY, Reference.first[w])
          << "column " << c << ", face at x " << f.x1;
      ASSERT_EQ(ColumnTable.Y[c].SecondY, Reference.second[w])
          << "column " << c << ", face at x " << f.x1;
      if (Reference.first[w] != EMPTY_SLOT) {
        ASSERT_EQ(ColumnTable.Shade[c].FirstShade, Reference.first_shade[w]) << "column " << c;
      }
      if (Reference.second[w] != EMPTY_SLOT) {
        ASSERT_EQ(ColumnTable.Shade[c].SecondShade, Reference.second_shade[w]) << "column " << c;
      }
    }
    // Every column of the range now holds both crossings.
    for (int c = MinColumn; c < MaxColumn; ++c) {
      ASSERT_NE(ColumnTable.Y[c].SecondY, EMPTY_SLOT) << "column " << c << ", face at x " << f.x1;
    }
  }
  // Faces turned away are skipped above, so this keeps the test from passing with hardly any face
  // compared.
  EXPECT_GT(drawn, 150);
}

// Display tests: the virtual PC in unchained mode, drawing into a page.
class DrawTest : public ::testing::Test {
 protected:
  vpc::InspectedMachine machine{vpc::Config{}};

  void SetUp() override {
    // Setting the mode may itself write to ports, so the log is cleared at the end of SetUp and
    // holds only what the test causes.
    InitModeX();
    DrawPage = 0x4000;
    render_test::ClearScene();
    ResetColumnTable();
    MinColumn = pc::SCREEN_WIDTH;
    MaxColumn = 0;
    machine.ClearPortWrites();
  }
  void TearDown() override {
    SetTextMode();
    DrawPage = 0x0000;
    pc::SetExitHead(nullptr);
  }
  // In unchained mode four neighbouring pixels share one address, one in each plane. Pixel (5, 2)
  // is in plane 1 at byte 80 * 2 + 1 = 161 of the page.
  uint8_t Pixel(int x, int y) const {
    return machine.VideoByte(x % 4, static_cast<uint16_t>(DrawPage + BYTES_PER_ROW * y + x / 4));
  }
  // Widens the range as a scan would, so that the next reset empties c.
  void SetColumn(int c, int16_t first, uint8_t first_shade, int16_t second, uint8_t second_shade) {
    MinColumn = std::min<int16_t>(MinColumn, static_cast<int16_t>(c));
    MaxColumn = std::max<int16_t>(MaxColumn, static_cast<int16_t>(c + 1));
    ColumnTable.Y[c] = ColumnCrossings{first, second};
    ColumnTable.Shade[c] = ColumnShades{first_shade, second_shade};
  }
  // The shades written down column c from row 0 to 199; 0 where untouched.
  std::vector<int> ColumnPixels(int c) const {
    std::vector<int> pixels(pc::SCREEN_HEIGHT);
    for (int y = 0; y < pc::SCREEN_HEIGHT; ++y) pixels[y] = Pixel(c, y);
    return pixels;
  }
  // The map-mask values written to 3C5h, in order.
  std::vector<int> Masks() const {
    std::vector<int> masks;
    for (const auto& w : machine.PortWrites()) {
      if (w.port == pc::SEQUENCER_DATA) masks.push_back(w.value);
    }
    return masks;
  }
};

// Rows from..from+values.size()-1 hold values, every other row 0.
std::vector<int> Span(int from, std::vector<int> values) {
  // There is no bounds check: from plus the number of values must not pass 200. With no values the
  // whole column is expected to be untouched, whatever from is.
  std::vector<int> pixels(pc::SCREEN_HEIGHT);
  for (size_t k = 0; k < values.size(); ++k) pixels[from + k] = values[k];
  return pixels;
}

TEST_F(DrawTest, WorkedExampleFace) {
  PutScreenVertex(0, 4, 10, 8);
  PutScreenVertex(1, 8, 6, 16);
  PutScreenVertex(2, 6, 20, 0);
  ASSERT_TRUE(ScanFace());
  machine.ClearPortWrites();
  DrawColumns(MinColumn, static_cast<int16_t>(MaxColumn - MinColumn));
  ASSERT_FALSE(machine.PortWrites().empty());
  EXPECT_EQ(machine.PortWrites()[0].port, pc::SEQUENCER_INDEX);
  EXPECT_EQ(machine.PortWrites()[0].value, 0x02);
  // Column 4 has height 0 and gets no mask write.
  EXPECT_EQ(Masks(), (std::vector<int>{0x22, 0x44, 0x88}));
  EXPECT_EQ(ColumnPixels(4), std::vector<int>(pc::SCREEN_HEIGHT));
  // Rows 9 to 15 go from shade 10 to 4, a step of -6 * 256 / 6 = -256. The step is added before
  // each pixel is stored, so the first is 9 and not 10, and row 15 itself is left out.
  EXPECT_EQ(ColumnPixels(5), Span(9, {9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(ColumnPixels(6), Span(8, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(ColumnPixels(7), Span(7, {13, 12, 11, 10, 9, 8}));
}

TEST_F(DrawTest, FiveColumnsFromFiveStepThePlanesAndTheByte) {
  for (int c = 5; c <= 8; ++c)
    SetColumn(c, 0, static_cast<uint8_t>(c * 10), 2, static_cast<uint8_t>(c * 10));
  DrawColumns(5, 4);
  // The mask is 11h shifted left by the column modulo 4. Column 8 returns to plane 0, and there
  // the byte address moves on by one.
  EXPECT_EQ(Masks(), (std::vector<int>{0x22, 0x44, 0x88, 0x11}));
  int selects = 0;
  for (const auto& w : machine.PortWrites()) selects += w.port == pc::SEQUENCER_INDEX;
  EXPECT_EQ(selects, 1) << "the map mask is selected once per call";
  const struct {
    int plane;
    uint16_t byte;
    int shade;
  } expected[] = {{1, 1, 50}, {2, 1, 60}, {3, 1, 70}, {0, 2, 80}};
  for (const auto& e : expected) {
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(machine.VideoByte(e.plane, static_cast<uint16_t>(DrawPage + e.byte + 80 * row)),
                e.shade)
          << "plane " << e.plane << " byte " << e.byte << " row " << row;
    }
    // Row 2 is the lower crossing and must stay untouched, as must the bytes on either side
    // checked below.
    EXPECT_EQ(machine.VideoByte(e.plane, static_cast<uint16_t>(DrawPage + e.byte + 160)), 0);
  }
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(machine.VideoByte(plane, DrawPage), 0) << "plane " << plane;
    EXPECT_EQ(machine.VideoByte(plane, static_cast<uint16_t>(DrawPage + 3)), 0)
        << "plane " << plane;
  }
  EXPECT_EQ(machine.VideoByte(0, static_cast<uint16_t>(DrawPage + 1)), 0);
}

TEST_F(DrawTest, SpansAreClippedToTheScreenRows) {
  struct Case {
    int16_t first;
    uint8_t first_shade;
    int16_t second;
    uint8_t second_shade;
    int from;
    std::vector<int> values;
  };
  // Clipping shortens the span before the step is worked out, so the full shade change is spread
  // over the visible rows: 50 * 256 / 99 = 129 here, starting from the upper crossing's own shade
  // at row 0.
  std::vector<int> ramp99(99), full_bottom(50);
  for (int k = 0; k < 99; ++k) ramp99[k] = (k + 1) * 129 >> 8;       // step 129
  for (int k = 0; k < 50; ++k) full_bottom[k] = (k + 1) * 307 >> 8;  // 60 * 256 / 50
  // In the last row 10 - 200 wraps to 66, a step of 66 * 256 / 2 = 8448. From 200 * 256 the sum
  // reaches 59648, shade 233, and then wraps past 65536 to 2560, shade 10.
  const Case cases[] = {
      {10, 0, 13, 10, 10, {3, 6, 9}},
      {13, 10, 10, 0, 10, {3, 6, 9}},  // crossings in either slot order
      {-100, 0, 99, 50, 0, ramp99},
      {-5, 0, 0, 40, 0, {}},                // both ends clamp to row 0
      {150, 0, 250, 60, 150, full_bottom},  // reaches below: fills row 199
      {190, 0, 200, 10, 190, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {200, 0, 260, 9, 0, {}},                // wholly below
      {-60, 0, -1, 9, 0, {}},                 // wholly above
      {EMPTY_SLOT, 0, EMPTY_SLOT, 0, 0, {}},  // no crossing at all
      {20, 200, 22, 10, 20, {233, 10}},       // shade difference read as signed 8-bit
  };
  for (const Case& c : cases) {
    ClearDrawPage();
    // Empties column 9 of the previous case, which works because SetColumn had widened the range
    // to cover it.
    ResetColumnTable();
    SetColumn(9, c.first, c.first_shade, c.second, c.second_shade);
    DrawColumns(9, 1);
    EXPECT_EQ(ColumnPixels(9), Span(c.from, c.values)) << "span " << c.first << " to " << c.second;
  }
}

TEST_F(DrawTest, CountsOutsideOneTo320DrawNothing) {
  // Each column gets a visible span, so a refused count cannot pass merely for lack of something
  // to draw.
  for (int c = 0; c < pc::SCREEN_WIDTH; ++c) SetColumn(c, 0, 7, 3, 7);
  for (int16_t count : {0, -1, -pc::SCREEN_WIDTH, pc::SCREEN_WIDTH + 1, 32767}) {
    machine.ClearPortWrites();
    DrawColumns(0, count);
    // Not even the map mask is selected for a refused count.
    EXPECT_TRUE(machine.PortWrites().empty()) << "count " << count;
  }
  EXPECT_EQ(Pixel(0, 0), 0);
  DrawColumns(0, pc::SCREEN_WIDTH);
  EXPECT_EQ(Masks().size(), static_cast<size_t>(pc::SCREEN_WIDTH));
  // Columns 0 to 3 cover the four planes, 4 the step to the next byte, and 318 and 319 the right
  // border.
  for (int x : {0, 1, 2, 3, 4, 160, 318, 319}) {
    EXPECT_EQ(ColumnPixels(x), Span(0, {7, 7, 7})) << "column " << x;
  }
}

// The whole face drawn the way the reference scan and the unclamped column
// steps would draw it on a screen wide enough, cropped to columns 0..319.
TEST_F(DrawTest, FaceAcrossEitherBorderDrawsItsVisiblePart) {
  int checked = 0;
  const std::vector<Face> faces = BorderFaces();
  // Stops after 60 drawn faces, since each one compares all 64000 pixels of the page.
  for (size_t n = 0; n < faces.size() && checked < 60; ++n) {
    PutFace(faces[n]);
    if (!ScanFace()) continue;
    ClearDrawPage();
    DrawColumns(MinColumn, static_cast<int16_t>(MaxColumn - MinColumn));
    Reference.ScanFace();
    const int width = Reference.max_column - Reference.min_column;
    ++checked;
    for (int x = 0; x < pc::SCREEN_WIDTH; ++x) {
      std::vector<int> expected(pc::SCREEN_HEIGHT);
      const int w = x - WideTable::LEFT;
      if (width > 0 && x >= Reference.min_column && x < Reference.max_column) {
        int top = Reference.first[w], bottom = Reference.second[w];
        uint8_t st = Reference.first_shade[w], sb = Reference.second_shade[w];
        // The slots hold scan order, so the upper crossing may be in either. Equal rows are
        // swapped too, which is harmless as the span is then empty.
        if (!(bottom > top)) {
          std::swap(top, bottom);
          std::swap(st, sb);
        }
        if (bottom >= 0 && top < pc::SCREEN_HEIGHT) {
          top = std::max(top, 0);
          bottom = std::min<int>(bottom, pc::SCREEN_HEIGHT);
          if (bottom > top) {
            // The division uses the clamped height, as in the clipping test above; dividing by the
            // full height would give different shades on faces that cross the top or bottom.
            const int16_t q = static_cast<int16_t>(
                static_cast<int8_t>(static_cast<uint8_t>(sb - st)) * 256 / (bottom - top));
            uint16_t shade = static_cast<uint16_t>(st << 8);
            for (int y = top; y < bottom; ++y) {
              shade = static_cast<uint16_t>(shade + q);
              expected[y] = shade >> 8;
            }
          }
        }
      }
      ASSERT_EQ(ColumnPixels(x), expected) << "column " << x << " of face " << n;
    }
  }
  EXPECT_EQ(checked, 60);
}

}  // namespace
