// The kinds of model, each made from the shapes in shapes.h.
#include "tools/modelgen/kinds.h"

#include <cmath>

namespace models {
namespace {

using Point = std::array<double, 3>;

Point Minus(Point a, Point b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Plus(Point a, Point b, double t = 1) {
  return {a[0] + t * b[0], a[1] + t * b[1], a[2] + t * b[2]};
}
Point Cross(Point a, Point b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point Unit(Point a) {
  const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return {a[0] / length, a[1] / length, a[2] / length};
}

const double kPi = 3.14159265358979323846;

// Each quad of the knot's tube a slab of its own, a little apart from the
// next: 12 faces a tile, no vertex shared between tiles.
Shape KnotTiles() {
  const int segments = 145, sides = 10;
  const Shape knot = TorusKnot(segments, sides, 1.0);
  Shape tiles;
  for (int i = 0; i < segments; ++i)
    for (int j = 0; j < sides; ++j) {
      const int i2 = (i + 1) % segments, j2 = (j + 1) % sides;
      // The ring as the knot winds it seen from outside: a, d, c, b.
      const Point ring[4] = {knot.vertices[i * sides + j], knot.vertices[i * sides + j2],
                             knot.vertices[i2 * sides + j2], knot.vertices[i2 * sides + j]};
      Point centre = {0, 0, 0};
      for (const Point& p : ring) centre = Plus(centre, p, 0.25);
      const Point normal = Unit(Cross(Minus(ring[2], ring[0]), Minus(ring[3], ring[1])));
      const int base = static_cast<int>(tiles.vertices.size());
      for (const Point& p : ring) tiles.vertices.push_back(Plus(centre, Minus(p, centre), 0.97));
      for (const Point& p : ring)
        tiles.vertices.push_back(Plus(Plus(centre, Minus(p, centre), 0.97), normal, -0.02));
      tiles.faces.push_back({base, base + 1, base + 2});
      tiles.faces.push_back({base, base + 2, base + 3});
      tiles.faces.push_back({base + 4, base + 6, base + 5});
      tiles.faces.push_back({base + 4, base + 7, base + 6});
      for (int k = 0; k < 4; ++k) {
        const int u = base + k, v = base + (k + 1) % 4;
        tiles.faces.push_back({u, u + 4, v + 4});
        tiles.faces.push_back({u, v + 4, v});
      }
    }
  return tiles;
}

// A block with four cylinders on top, bolts along its sides and thin rods
// standing out of it.
Shape Assembly() {
  Shape s = Box({0, 0, 0}, {2, 1, 1});
  for (int i = 0; i < 4; ++i)
    Add(s, Tube({-0.75 + 0.5 * i, 0.5, 0}, {-0.75 + 0.5 * i, 1.1, 0}, 0.2, 48, true));
  for (int i = 0; i < 50; ++i)
    for (int side = -1; side <= 1; side += 2)
      Add(s, Scaled(Icosphere(2), 0.035, {-0.98 + 0.04 * i, 0.3 * side, 0.5 * side}));
  for (int i = 0; i < 6; ++i) {
    const double a = 2 * kPi * i / 6;
    Add(s, Tube({0.9 * std::cos(a), 0, 0.4 * std::sin(a)},
                {1.6 * std::cos(a), 1.3, 0.9 * std::sin(a)}, 0.015, 8, true));
  }
  return s;
}

// A round body and eight legs of three thin segments each.
Shape Spider() {
  // The sphere's faces run the other way round from this file's shapes.
  Shape s = Reversed(Scaled(UvSphere(16, 10, 1.0), 0.5));
  Add(s, Reversed(Scaled(UvSphere(12, 8, 1.0), 0.25, {0.7, 0, 0})));
  for (int leg = 0; leg < 8; ++leg) {
    const double a = kPi * (0.15 + 0.7 * (leg % 4) / 3) * (leg < 4 ? 1 : -1);
    const Point dir = {std::cos(a), 0, std::sin(a)};
    const Point hip = {0.4 * dir[0], 0.1, 0.4 * dir[2]};
    const Point knee = {1.1 * dir[0], 0.6, 1.1 * dir[2]};
    const Point ankle = {1.6 * dir[0], 0.1, 1.6 * dir[2]};
    const Point foot = {1.9 * dir[0], -0.6, 1.9 * dir[2]};
    Add(s, Tube(hip, knee, 0.035, 8, true));
    Add(s, Tube(knee, ankle, 0.03, 8, true));
    Add(s, Tube(ankle, foot, 0.025, 8, true));
  }
  return s;
}

// A grid of quads over x and z at height y, its faces up.
Shape Sheet(int count, double size, double y, double wave) {
  Shape s;
  for (int i = 0; i <= count; ++i)
    for (int j = 0; j <= count; ++j) {
      const double x = size * (double(i) / count - 0.5), z = size * (double(j) / count - 0.5);
      s.vertices.push_back({x, y + wave * std::sin(6 * x) * std::cos(5 * z), z});
    }
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) {
      const int a = i * (count + 1) + j, b = a + count + 1;
      s.faces.push_back({a, a + 1, b});
      s.faces.push_back({b, a + 1, b + 1});
    }
  return s;
}

// Open objects, none closed: a ground sheet, a bowl, a tube without ends and
// a cloth standing on its edge whose faces look away from the eye's side.
Shape OpenScene() {
  Shape s = Sheet(40, 4, 0, 0);
  Shape bowl = UvSphere(40, 20, 0.6);
  Shape lower;
  lower.vertices = bowl.vertices;
  for (const auto& f : bowl.faces)
    if (bowl.vertices[f[0]][1] + bowl.vertices[f[1]][1] + bowl.vertices[f[2]][1] < 0)
      lower.faces.push_back(f);
  Add(s, Scaled(lower, 1, {-1, 0.6, -1}));
  Add(s, Tube({1, 0, 1}, {1, 1.5, 1}, 0.4, 40, false));
  Shape cloth = Reversed(Sheet(24, 1.6, 0, 0.05));
  for (auto& v : cloth.vertices) v = {v[0] + 0.6, v[2] + 0.9, -1.4 + v[1]};
  Add(s, cloth);
  return s;
}

}  // namespace

void Add(Shape& to, const Shape& more) {
  const int base = static_cast<int>(to.vertices.size());
  to.vertices.insert(to.vertices.end(), more.vertices.begin(), more.vertices.end());
  for (const auto& f : more.faces) to.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
}

Shape Tube(Point from, Point to, double radius, int sides, bool capped) {
  const Point axis = Unit(Minus(to, from));
  const Point other = std::fabs(axis[0]) < 0.9 ? Point{1, 0, 0} : Point{0, 1, 0};
  const Point u = Unit(Cross(axis, other)), w = Cross(axis, u);
  Shape s;
  for (int end = 0; end < 2; ++end)
    for (int k = 0; k < sides; ++k) {
      const double a = 2 * kPi * k / sides;
      const Point ring = Plus(Point{0, 0, 0}, u, radius * std::cos(a));
      s.vertices.push_back(Plus(Plus(end ? to : from, ring), w, radius * std::sin(a)));
    }
  for (int k = 0; k < sides; ++k) {
    const int k2 = (k + 1) % sides;
    s.faces.push_back({k, k2, sides + k2});
    s.faces.push_back({k, sides + k2, sides + k});
  }
  if (capped) {
    s.vertices.push_back(from);
    s.vertices.push_back(to);
    const int a = 2 * sides, b = 2 * sides + 1;
    for (int k = 0; k < sides; ++k) {
      const int k2 = (k + 1) % sides;
      s.faces.push_back({a, k2, k});
      s.faces.push_back({b, sides + k, sides + k2});
    }
  }
  return s;
}

std::vector<Kind> Kinds() {
  const std::vector<uint8_t> small = ThreeDs(Box({0, 0, 0}, {2, 2, 2}), "Small");
  return {
      {"knot-tiles.obj", Obj(KnotTiles())},
      {"assembly.obj", Obj(Assembly())},
      {"spider.stl", Stl(Spider())},
      {"open-scene.obj", Obj(OpenScene())},
      {"box.stl", Stl(Box({0, 0, 0}, {2, 2, 2}))},
      {"small.3ds", std::string(small.begin(), small.end())},
  };
}

}  // namespace models
