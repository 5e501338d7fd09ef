// The model generator's torus, which the DOS benchmark measures at the
// capacity: a closed tube, counter-clockwise seen from outside as every
// shape's faces are, so that the program keeps its outside as it does the
// knot's.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tools/modelgen/shapes.h"

namespace {

// Six times the enclosed volume, positive when the corners run
// counter-clockwise seen from outside.
double SignedVolume(const models::Shape& s) {
  double v = 0;
  for (const auto& f : s.faces) {
    const auto& a = s.vertices[f[0]];
    const auto& b = s.vertices[f[1]];
    const auto& c = s.vertices[f[2]];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v;
}

TEST(Shapes, TorusIsClosedAndCounterClockwiseFromOutside) {
  const models::Shape torus = models::Torus(40, 15, 50, 25);
  EXPECT_EQ(torus.vertices.size(), 600u);
  ASSERT_EQ(torus.faces.size(), 1200u);
  // Closed and consistent: every edge once each way.
  std::map<std::pair<int, int>, int> edges;
  for (const auto& f : torus.faces)
    for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
  // About the tube's volume, 2 pi^2 R r^2, and positive: the corners run
  // counter-clockwise about the outward normal.
  const double pi = 3.14159265358979323846;
  const double tube = 2 * pi * pi * 50 * 25 * 25;
  EXPECT_NEAR(SignedVolume(torus) / 6, tube, 0.05 * tube);
}

}  // namespace
