// Writes the models that ship with spin3ds: a (2,3) torus knot tube that
// uses most of the program's capacity and sits well inside its coordinate
// range, and a capacity model with exactly 801 vertices and 1201 faces.
#include <cstdio>
#include <cstring>

#include "tools/3ds_writer/writer.h"
#include "tools/modelgen/shapes.h"

namespace {

// File units: the loader divides by 0.2, and a model radius of about 210
// units keeps the turning knot on the 200-row screen at every angle.
const double kRadius = 42.0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "knot") != 0 && std::strcmp(argv[1], "capacity") != 0)) {
    std::fprintf(stderr, "usage: spin3ds-modelgen knot|capacity OUTPUT.3DS\n");
    return 2;
  }
  const bool knot = std::strcmp(argv[1], "knot") == 0;
  // 600 vertices and 1200 faces; the capacity model adds a triangle and
  // loose vertices so that its last records land at the highest indices.
  const models::Shape tube = models::TorusKnot(100, 6, kRadius);
  const models::Shape shape = knot ? tube : models::AtCapacity(tube);
  if (!tds::SaveBytes(argv[2], models::ThreeDs(shape, knot ? "Knot" : "Capacity"))) {
    std::fprintf(stderr, "spin3ds-modelgen: cannot write %s\n", argv[2]);
    return 2;
  }
  std::printf("%s: %zu vertices, %zu faces\n", argv[2], shape.vertices.size(), shape.faces.size());
  return 0;
}
