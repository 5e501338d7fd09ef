// Vertex normals and intensities: the integer square root, intensities from
// normal sums (also for lengths of 32768 and more), and the face normals of
// the worked examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "driver/scene.h"
#include "render/i386/table_root.h"
#include "render/shading.h"
#include "scene_setup.h"

namespace {

TEST(IntSqrt, ListedValues) {
  struct Case {
    uint32_t x;
    uint16_t root;
  };
  // The last two roots, 32768 and 65535, need all 16 bits of the unsigned result; the pairs 1023,
  // 1024 and 65535, 65536 lie either side of a step.
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {2, 1},
                        {3, 1},
                        {4, 2},
                        {1023, 31},
                        {1024, 32},
                        {65535, 255},
                        {65536, 256},
                        {1u << 30, 32768},
                        {4294967295u, 65535}};
  for (const Case& c : cases) EXPECT_EQ(IntSqrt(c.x), c.root) << c.x;
}

TEST(IntSqrt, RoundsDownAtEverySquareBoundary) {
  for (uint32_t r = 1; r <= 65535; ++r) {
    // Stays within 32 bits up to the end: 65535 squared is 4294836225, and adding 2 * 65535 gives
    // 4294967295, the largest uint32_t. In general r * r + 2 * r is (r + 1) squared less one, the
    // last argument with root r.
    const uint32_t square = r * r;
    ASSERT_EQ(IntSqrt(square), r);
    ASSERT_EQ(IntSqrt(square - 1), r - 1);
    ASSERT_EQ(IntSqrt(square + 2 * r), r) << "one below " << r + 1 << " squared";
  }
}

// The 16-bit build's root, for every argument below its limit (all but the
// top 65536 of 2^32), against the definition of the root; the arguments are
// split over a few threads.
TEST(TableRoot, IsTheExactRootOfEveryArgumentBelowItsLimit) {
  // Three components of -32768 give the largest squared length, 3 * 2^30 = 3221225472, and the
  // limit is exclusive, so it must be strictly greater.
  static_assert(TABLE_ROOT_LIMIT > 3u << 30, "every squared length");
  // hardware_concurrency may return 0 when the number is not known, so at least one thread is
  // forced.
  const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<uint64_t> first_wrong{UINT64_MAX};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([w, threads, &first_wrong] {
      // Multiplied in 64 bits, as the product overflows 32. Each range ends where the next begins
      // and the last ends at the limit, so no argument is left out or done twice.
      const uint64_t from = uint64_t{TABLE_ROOT_LIMIT} * w / threads;
      const uint64_t to = uint64_t{TABLE_ROOT_LIMIT} * (w + 1) / threads;
      for (uint64_t x = from; x < to; ++x) {
        const uint64_t r = TableRoot(static_cast<uint32_t>(x));
        // The root is right when r squared <= x < (r + 1) squared. The 64-bit r matters: with r =
        // 65535 the upper square is 2^32, which would wrap to 0 in 32 bits.
        if (r * r > x || (r + 1) * (r + 1) <= x) {
          uint64_t seen = first_wrong.load();
          // A failed exchange reloads seen, and the loop ends once a smaller value is stored. Each
          // worker stops at the lowest wrong argument of its own range, so the value left is the
          // lowest of all.
          while (x < seen && !first_wrong.compare_exchange_weak(seen, x)) {
          }
          return;
        }
      }
    });
  }
  // The workers hold a reference to first_wrong, so they must be joined before it is read and goes
  // out of scope.
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(first_wrong.load(), UINT64_MAX) << "wrong root of " << first_wrong.load();
}

// The intensity loop's block form against IntSqrt: every power of two with
// its neighbours, the squares either side of each, the largest argument, and
// values in between.
TEST(IntSqrtBlock, AgreesWithIntSqrt) {
  // The large values are the top argument, 65535 squared and the number below it, and 3 * 2^30,
  // the largest squared length of a normal sum.
  std::vector<uint32_t> values = {0, 1, 2, 3, 4294967295u, 4294836225u, 4294836224u, 3221225472u};
  for (int k = 0; k < 32; ++k) {
    const uint32_t p = 1u << k;
    for (uint32_t x : {p - 1, p, p + 1}) values.push_back(x);
  }
  for (uint32_t r = 1; r <= 65535; r += 97) {
    for (uint32_t x : {r * r - 1, r * r, r * r + 2 * r}) values.push_back(x);
  }
  std::mt19937 random(11);
  // The varying shift spreads the values over all magnitudes; unshifted draws would nearly all be
  // large.
  for (int n = 0; n < 20000; ++n) values.push_back(random() >> (n % 32));
  while (values.size() % INT_SQRT_BLOCK != 0) values.push_back(values.size());

  // The list was padded to a multiple of the block size, so values[i + j] stays in bounds in the
  // last block too.
  for (size_t i = 0; i < values.size(); i += INT_SQRT_BLOCK) {
    uint32_t squares[INT_SQRT_BLOCK];
    uint16_t roots[INT_SQRT_BLOCK];
    for (int j = 0; j < INT_SQRT_BLOCK; ++j) squares[j] = values[i + j];
    IntSqrtBlock(squares, roots);
    for (int j = 0; j < INT_SQRT_BLOCK; ++j) ASSERT_EQ(roots[j], IntSqrt(squares[j])) << squares[j];
  }
}

class IntensityTest : public ::testing::Test {
 protected:
  void SetUp() override { render_test::ClearScene(); }
  int32_t IntensityOf(int16_t ny, int16_t nx, int16_t nz) {
    ViewVertices[0].NormalY = ny;
    ViewVertices[0].NormalX = nx;
    ViewVertices[0].NormalZ = nz;
    VertexCount = 1;
    ComputeIntensities();
    return ViewVertices[0].Intensity;
  }
};

TEST_F(IntensityTest, FromNormalSums) {
  struct Case {
    int16_t ny, nx, nz;
    int32_t intensity;
  };
  // Intensity is 64 * |nz| divided by the length rounded down. (0, 60, 80) gives 5120 / 100 = 51;
  // (1, 1, 1) has length 1 after rounding and so gives the full 64; three times -32768 gives
  // 2097152 / 56755 = 36. The zero sum must give 0 without a division by zero.
  const Case cases[] = {
      {0, 0, 0, 0},
      {0, 0, 100, 64},
      {0, 0, -100, 64},
      {30, 40, 0, 0},
      {0, 60, 80, 51},
      {1, 1, 1, 64},
      {2, 2, 1, 21},
      {300, -400, 1200, 59},
      // Lengths of 32768 and more: the unsigned division stays in 0 to 64.
      {0, 0, -32768, 64},
      {100, 0, -32768, 64},
      {-32768, -32768, -32768, 36},
      {30000, 20000, 10000, 17},
      {-32768, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntensityOf(c.ny, c.nx, c.nz), c.intensity) << c.ny << "," << c.nx << "," << c.nz;
  }
}

TEST_F(IntensityTest, IsTheFlooredCosineForAnySums) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> component(-32768, 32767);
  for (int n = 0; n < 20000; ++n) {
    // The shift counts run with periods 16, 13 and 11, which share no factor, so large and small
    // components meet in many combinations.
    const int16_t ny = static_cast<int16_t>(component(random) >> (n % 16));
    const int16_t nx = static_cast<int16_t>(component(random) >> (n % 13));
    const int16_t nz = static_cast<int16_t>(component(random) >> (n % 11));
    const double squared = double(ny) * ny + double(nx) * nx + double(nz) * nz;
    // The length is rounded down before dividing, as an integer root is, and raised to 1 for the
    // zero sum. The doubles hold these integers exactly, and a quotient that is not whole lies at
    // least 1 / length away from a whole number, so the floor below is not upset by rounding.
    const double length = std::max(1.0, std::floor(std::sqrt(squared)));
    const int32_t expected = static_cast<int32_t>(std::floor(64.0 * std::abs(nz) / length));
    ASSERT_EQ(IntensityOf(ny, nx, nz), expected) << ny << "," << nx << "," << nz;
  }
}

// A whole vertex array at once, as the frame loop gives it: the loop takes
// the vertices in blocks and the rest one at a time.
TEST_F(IntensityTest, FloorCosineAcrossAFullArray) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> component(-32768, 32767);
  const uint16_t count = ARRAY_MAXCOORDS + 1;
  for (uint16_t i = 0; i < count; ++i) {
    ViewVertex& v = ViewVertices[i];
    v.NormalY = static_cast<int16_t>(component(random) >> (i % 16));
    v.NormalX = static_cast<int16_t>(component(random) >> (i % 13));
    v.NormalZ = static_cast<int16_t>(component(random) >> (i % 11));
  }
  ViewVertices[3] = ViewVertex{};  // no faces
  // The longest possible sum among ordinary ones, and one at the last index, so an error at the
  // end of the array shows.
  ViewVertices[9].NormalY = ViewVertices[9].NormalX = ViewVertices[9].NormalZ = -32768;
  ViewVertices[count - 1].NormalZ = -32768;
  VertexCount = count;
  ComputeIntensities();
  for (uint16_t i = 0; i < count; ++i) {
    // The expected value is taken from the normal sums after the call, so this also relies on
    // ComputeIntensities leaving them as they were.
    const ViewVertex& v = ViewVertices[i];
    const double squared = double(v.NormalY) * v.NormalY + double(v.NormalX) * v.NormalX +
                           double(v.NormalZ) * v.NormalZ;
    const double length = std::max(1.0, std::floor(std::sqrt(squared)));
    ASSERT_EQ(v.Intensity, static_cast<int32_t>(std::floor(64.0 * std::abs(v.NormalZ) / length)))
        << i;
  }
}

TEST_F(IntensityTest, EveryVertexInIndexOrder) {
  VertexCount = 3;
  ViewVertices[0].NormalZ = 5;
  ViewVertices[2].NormalX = 7;
  // Would give 64 if the loop ran one vertex too far, so the 99 below shows that it stops at
  // VertexCount.
  ViewVertices[3].NormalZ = 9;  // beyond the count
  ViewVertices[3].Intensity = 99;
  ComputeIntensities();
  EXPECT_EQ(ViewVertices[0].Intensity, 64);
  EXPECT_EQ(ViewVertices[1].Intensity, 0) << "a vertex without faces";
  EXPECT_EQ(ViewVertices[2].Intensity, 0);
  EXPECT_EQ(ViewVertices[3].Intensity, 99);
}

class FaceNormalTest : public ::testing::Test {
 protected:
  void SetUp() override { render_test::ClearScene(); }
  // Takes y before x, as do ExpectSums and IntensityOf; swapping them changes which sum a face
  // adds to.
  void Corner(uint16_t i, int16_t y, int16_t x, int16_t z) {
    ViewVertices[i].ScreenY = y;
    ViewVertices[i].ScreenX = x;
    ViewVertices[i].ViewZ = z;
  }
  void ExpectSums(uint16_t i, int16_t ny, int16_t nx, int16_t nz) {
    EXPECT_EQ(ViewVertices[i].NormalY, ny) << "vertex " << i;
    EXPECT_EQ(ViewVertices[i].NormalX, nx) << "vertex " << i;
    EXPECT_EQ(ViewVertices[i].NormalZ, nz) << "vertex " << i;
  }
};

TEST_F(FaceNormalTest, FlatFaceAddsAlongDepthToEachCorner) {
  Corner(0, 100, 160, 0);
  Corner(1, 100, 170, 0);
  Corner(2, 110, 160, 0);
  AccumulateFaceNormal(0, 1, 2);
  // The edges are 10 along x and 10 along y, so nZ = 0 * 0 - 10 * 10 = -100.
  for (uint16_t i = 0; i < 3; ++i) ExpectSums(i, 0, 0, -100);
  // A second call adds to the sums and does not replace them, which is how faces sharing a vertex
  // are combined.
  AccumulateFaceNormal(0, 1, 2);
  for (uint16_t i = 0; i < 3; ++i) ExpectSums(i, 0, 0, -200);
}

TEST_F(FaceNormalTest, TiltedFaceAndItsReverseGiveTheSameIntensity) {
  Corner(0, 100, 160, 0);
  Corner(1, 100, 170, 10);
  Corner(2, 110, 160, 0);
  AccumulateFaceNormal(0, 1, 2);
  for (uint16_t i = 0; i < 3; ++i) ExpectSums(i, 0, 100, -100);
  VertexCount = 3;
  ComputeIntensities();
  // The length of (100, -100) is 141 after rounding down, and 6400 / 141 gives 45.
  EXPECT_EQ(ViewVertices[0].Intensity, 45);

  // Without clearing, the reversed face would cancel the first one, leaving zero sums and
  // intensity 0. NormalY is already 0.
  for (uint16_t i = 0; i < 3; ++i) ViewVertices[i].NormalX = ViewVertices[i].NormalZ = 0;
  AccumulateFaceNormal(2, 1, 0);
  for (uint16_t i = 0; i < 3; ++i) ExpectSums(i, 0, -100, 100);
  ComputeIntensities();
  EXPECT_EQ(ViewVertices[0].Intensity, 45);
}

TEST_F(FaceNormalTest, OnlyTheLow16BitsAreAddedAndSumsWrap) {
  // nZ = uY * vX - uX * vY = 200 * 200 = 40000, whose low 16 bits read as
  // -25536; twice that wraps to 14464.
  Corner(0, 0, 0, 0);
  Corner(1, 200, 0, 0);
  Corner(2, 0, 200, 0);
  AccumulateFaceNormal(0, 1, 2);
  for (uint16_t i = 0; i < 3; ++i) ExpectSums(i, 0, 0, -25536);
  AccumulateFaceNormal(0, 1, 2);
  for (uint16_t i = 0; i < 3; ++i) ExpectSums(i, 0, 0, 14464);
}

}  // namespace
