// Writes the models that ship with spin3ds: a (2,3) torus knot tube that
// uses most of the program's capacity and sits well inside its coordinate
// range, and a capacity model with exactly 801 vertices and 1201 faces.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/3ds_writer/writer.h"

namespace {

const double kPi = 3.14159265358979323846;
// File units: the loader divides by 0.2, and a model radius of about 210
// units keeps the turning knot on the 200-row screen at every angle.
const double kRadius = 42.0;

struct Mesh {
  std::vector<float> xyz;
  std::vector<uint16_t> corners;
};

// A tube of `sides` around the (2,3) torus knot, `segments` rings along it.
// Faces wind counter-clockwise seen from outside, which the program's
// facing test draws when they face the viewer.
Mesh TorusKnot(int segments, int sides) {
  const double tube = 0.45;
  auto curve = [](double t, double* p) {
    const double r = 2.0 + std::cos(3 * t);
    p[0] = r * std::cos(2 * t);
    p[1] = r * std::sin(2 * t);
    p[2] = std::sin(3 * t);
  };
  const double scale = kRadius / (3.0 + tube);
  Mesh mesh;
  for (int i = 0; i < segments; ++i) {
    const double t = 2 * kPi * i / segments;
    double p[3], q[3];
    curve(t, p);
    curve(t + 1e-4, q);
    double tangent[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    // Frame: normal from the tangent and the knot's axis, binormal across.
    double n[3] = {tangent[1], -tangent[0], 0};
    double b[3] = {tangent[1] * n[2] - tangent[2] * n[1], tangent[2] * n[0] - tangent[0] * n[2],
                   tangent[0] * n[1] - tangent[1] * n[0]};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * kPi * j / sides;
      for (int k = 0; k < 3; ++k) {
        const double v = p[k] + tube * (std::cos(a) * n[k] / nl + std::sin(a) * b[k] / bl);
        mesh.xyz.push_back(static_cast<float>(v * scale));
      }
    }
  }
  for (int i = 0; i < segments; ++i) {
    const int i2 = (i + 1) % segments;
    for (int j = 0; j < sides; ++j) {
      const int j2 = (j + 1) % sides;
      const uint16_t a = static_cast<uint16_t>(i * sides + j), b = static_cast<uint16_t>(i2 * sides + j),
                     c = static_cast<uint16_t>(i2 * sides + j2), d = static_cast<uint16_t>(i * sides + j2);
      mesh.corners.insert(mesh.corners.end(), {a, c, b, a, d, c});
    }
  }
  return mesh;
}

// The knot, one small triangle and loose vertices: the last records land at
// the highest indices the scene store has.
Mesh Capacity() {
  Mesh mesh = TorusKnot(100, 6);
  const uint16_t base = static_cast<uint16_t>(mesh.xyz.size() / 3);
  mesh.xyz.insert(mesh.xyz.end(), {0, 0, 0, 4, 0, 0, 0, 4, 0});
  mesh.corners.insert(mesh.corners.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  while (mesh.xyz.size() / 3 < 801) {
    const double a = 2 * kPi * static_cast<double>(mesh.xyz.size()) / 600.0;
    mesh.xyz.insert(mesh.xyz.end(), {static_cast<float>(30 * std::cos(a)), static_cast<float>(30 * std::sin(a)), 0});
  }
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "knot") != 0 && std::strcmp(argv[1], "capacity") != 0)) {
    std::fprintf(stderr, "usage: spin3ds-modelgen knot|capacity OUTPUT.3DS\n");
    return 2;
  }
  const bool knot = std::strcmp(argv[1], "knot") == 0;
  const Mesh mesh = knot ? TorusKnot(100, 6) : Capacity();
  if (!tds::SaveMeshFile(argv[2], mesh.xyz, mesh.corners, knot ? "Knot" : "Capacity")) {
    std::fprintf(stderr, "spin3ds-modelgen: cannot write %s\n", argv[2]);
    return 2;
  }
  std::printf("%s: %zu vertices, %zu faces\n", argv[2], mesh.xyz.size() / 3, mesh.corners.size() / 3);
  return 0;
}
