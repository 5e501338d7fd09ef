// UV spheres as 3DS files: a fan at each pole, two triangles per quad in
// between, wound so that the program's facing test keeps the outside.
#include "bench/models.h"

#include <cmath>

#include "tools/3ds_writer/writer.h"

namespace bench {

const ModelShape kModels[] = {
    {"sphere48", 6, 5, 36.0f, false, false},
    {"sphere200", 10, 11, 36.0f, false, false},
    {"sphere600", 20, 16, 36.0f, false, false},
    {"sphere1201", 24, 26, 36.0f, true, false},
    {"border1201", 24, 26, 78.0f, true, true},
};
const int kModelCount = sizeof kModels / sizeof kModels[0];

int FacesOf(const ModelShape& shape) {
  return 2 * shape.segments * (shape.rings - 1) + (shape.capacity ? 1 : 0);
}

std::vector<uint8_t> SphereFile(const ModelShape& shape) {
  const double pi = 3.14159265358979323846;
  const int seg = shape.segments, rings = shape.rings;
  std::vector<float> xyz = {0, 0, shape.radius};
  for (int r = 1; r < rings; ++r) {
    const double theta = pi * r / rings;
    for (int s = 0; s < seg; ++s) {
      const double phi = 2 * pi * s / seg;
      double p[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      // On the cube every coordinate stays within the radius.
      const double scale = shape.cubic ? 1.0 / std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2]))) : 1.0;
      for (double c : p) xyz.push_back(static_cast<float>(shape.radius * scale * c));
    }
  }
  xyz.insert(xyz.end(), {0, 0, -shape.radius});
  const uint16_t bottom = static_cast<uint16_t>(xyz.size() / 3 - 1);
  auto at = [seg](int r, int s) { return static_cast<uint16_t>(1 + (r - 1) * seg + s % seg); };
  std::vector<uint16_t> corners;
  for (int s = 0; s < seg; ++s) corners.insert(corners.end(), {0, at(1, s + 1), at(1, s)});
  for (int r = 1; r < rings - 1; ++r) {
    for (int s = 0; s < seg; ++s) {
      corners.insert(corners.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      corners.insert(corners.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  }
  for (int s = 0; s < seg; ++s) corners.insert(corners.end(), {bottom, at(rings - 1, s), at(rings - 1, s + 1)});
  if (shape.capacity) {
    const uint16_t base = static_cast<uint16_t>(xyz.size() / 3);
    xyz.insert(xyz.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
    corners.insert(corners.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    while (xyz.size() < 3 * 801) xyz.insert(xyz.end(), {0, 0, static_cast<float>(xyz.size() % 7)});
  }
  return tds::MeshFile(xyz, corners, shape.name);
}

}  // namespace bench
