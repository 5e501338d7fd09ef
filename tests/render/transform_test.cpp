// Rotation and projection: the angle steps and their 512-frame period, the
// rounding-down fixed-point product, truncating division and the transform's
// worked examples.
#include <gtest/gtest.h>

#include "driver/scene.h"
#include "render/tables.h"
#include "render/transform.h"
#include "scene_setup.h"

namespace {

class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_test::ClearScene();
    BuildSineTable();
  }
  // AdvanceAngles takes the sines of the angles given here and then steps them. A following
  // Transform therefore uses the given angles, although the globals already hold those of the next
  // frame.
  void SetAngles(uint16_t xy, uint16_t yz, uint16_t xz) {
    AngleXY = xy;
    AngleYZ = yz;
    AngleXZ = xz;
    AdvanceAngles();
  }
  // The result refers to ViewVertices[0], so the next call overwrites it. Each call also sets
  // VertexCount to 1.
  const ViewVertex& Transform(int16_t x, int16_t y, int16_t z) {
    ModelVertices[0] = ModelVertex{x, y, z};
    VertexCount = 1;
    TransformVertices();
    return ViewVertices[0];
  }
};

TEST_F(TransformTest, AdvanceTakesThisFramesSinesThenSteps) {
  SetAngles(0, 0, 128);
  EXPECT_EQ(CosXY, 32767);
  EXPECT_EQ(SinXY, 0);
  EXPECT_EQ(CosYZ, 32767);
  EXPECT_EQ(SinYZ, 0);
  EXPECT_EQ(CosXZ, 0);
  EXPECT_EQ(SinXZ, 32767);
  EXPECT_EQ(AngleXY, 4);
  // The YZ angle steps by -3 and wraps within 512: 0 - 3 gives 509.
  EXPECT_EQ(AngleYZ, 509);
  EXPECT_EQ(AngleXZ, 130);
}

TEST_F(TransformTest, AnglesRepeatEvery512FramesAndNotBefore) {
  AngleXY = 0;
  AngleYZ = 0;
  AngleXZ = 128;
  for (int frame = 1; frame <= 512; ++frame) {
    AdvanceAngles();
    EXPECT_EQ(AngleXY, (4 * frame) % 512);
    // The remainder of a negative number is negative or zero in C++, so 512 is added before the
    // second one: frame 1 gives -3, then 509.
    EXPECT_EQ(AngleYZ, ((-3 * frame) % 512 + 512) % 512);
    EXPECT_EQ(AngleXZ, (128 + 2 * frame) % 512);
    // XY alone is back after 128 frames and XZ after 256. The YZ step of 3 shares no factor with
    // 512, so all three meet again only at frame 512.
    const bool back = AngleXY == 0 && AngleYZ == 0 && AngleXZ == 128;
    EXPECT_EQ(back, frame == 512) << "frame " << frame;
  }
}

TEST_F(TransformTest, FirstFrameWorkedExample) {
  SetAngles(0, 0, 128);
  const ViewVertex& v = Transform(100, 50, -20);
  EXPECT_EQ(v.ScreenY, 105);
  EXPECT_EQ(v.ScreenX, 173);
  // The depth is 98 and not 100 because multiplying by 32767 and rounding down takes one off a
  // positive value each time: 100, 99, 98.
  EXPECT_EQ(v.ViewZ, 98);
}

TEST_F(TransformTest, RoundingDownAndTruncatingDivision) {
  struct Case {
    int16_t x, y, z;
    uint16_t xy, yz, xz;
    int16_t row, column, depth;
  };
  // With all angles 0 the divisor is 800. For x = -100, -25600 / 800 is exactly -32, giving row
  // 68; x = 100 has shrunk below 100, so its quotient truncates to 31, giving row 131.
  const Case cases[] = {
      // All angles 0: positive coordinates lose one per product, negative
      // ones keep their value.
      {100, 0, 0, 0, 0, 0, 131, 160, 0},
      {-100, 0, 0, 0, 0, 0, 68, 160, 0},
      {0, 100, 0, 0, 0, 0, 100, 191, 0},
      {0, -100, 0, 0, 0, 0, 100, 128, 0},
      // X2 = -20, D = 898: -5120 / 898 truncates to -5, row 95 (not 94).
      {100, 50, 22, 0, 0, 128, 95, 173, 98},
  };
  for (const Case& c : cases) {
    SetAngles(c.xy, c.yz, c.xz);
    const ViewVertex& v = Transform(c.x, c.y, c.z);
    EXPECT_EQ(v.ScreenY, c.row) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(v.ScreenX, c.column) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(v.ViewZ, c.depth) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(TransformTest, OriginProjectsToTheCentreAtEveryAngle) {
  for (uint16_t a = 0; a < 512; a += 7) {
    // The masks keep the angles within 0 to 511, the range for which the sine table also holds the
    // cosine. The multiples 3 and 5 make the three angles differ.
    SetAngles(a, static_cast<uint16_t>((a * 3) & 511), static_cast<uint16_t>((a * 5) & 511));
    const ViewVertex& v = Transform(0, 0, 0);
    EXPECT_EQ(v.ScreenY, 100);
    EXPECT_EQ(v.ScreenX, 160);
    EXPECT_EQ(v.ViewZ, 0);
  }
}

TEST_F(TransformTest, DepthOfMinus800IsGuarded) {
  // Beyond the loader's bound: at angle 0 a negative Z passes unchanged, so
  // Z2 = -800 and D would be 0; X2 = 8 is then divided by 1.
  SetAngles(0, 0, 0);
  const ViewVertex& v = Transform(10, 0, -800);
  // The stored depth is the guarded one, -799, which agrees with the divisor of 1.
  EXPECT_EQ(v.ViewZ, -799);
  // Row 2148 is far below the screen: the transform stores projected positions without clipping
  // them.
  EXPECT_EQ(v.ScreenY, 8 * 256 + 100);
  EXPECT_EQ(v.ScreenX, 160);
}

TEST_F(TransformTest, ClearsNormalsAndIntensityOfEveryVertex) {
  SetAngles(40, 300, 17);
  VertexCount = 3;
  for (int i = 0; i < 3; ++i) {
    ModelVertices[i] = ModelVertex{static_cast<int16_t>(i * 100), -400, 400};
    // Every field starts out nonzero, so the zeros checked below can only come from
    // TransformVertices.
    ViewVertices[i] = ViewVertex{1, 2, 3, 4, 5, 6, 7};
  }
  // This vertex lies just past VertexCount and must keep its 7.
  ViewVertices[3] = ViewVertex{1, 2, 3, 4, 5, 6, 7};
  TransformVertices();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ViewVertices[i].NormalY, 0);
    EXPECT_EQ(ViewVertices[i].NormalX, 0);
    EXPECT_EQ(ViewVertices[i].NormalZ, 0);
    EXPECT_EQ(ViewVertices[i].Intensity, 0);
  }
  EXPECT_EQ(ViewVertices[3].Intensity, 7) << "a vertex beyond the count is left alone";
}

}  // namespace
