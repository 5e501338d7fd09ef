// Writes the models that ship with spin3ds: a (2,3) torus knot tube that
// uses most of the program's capacity and sits well inside its coordinate
// range, and a capacity model with exactly 801 vertices and 1201 faces; and
// spheres in the formats the converters read, for tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/3ds_writer/writer.h"
#include "tools/modelgen/kinds.h"
#include "tools/modelgen/shapes.h"

namespace {

// File units: the loader divides by 0.2, and a model radius of about 210
// units keeps the turning knot on the 200-row screen at every angle.
const double kRadius = 42.0;

int Usage() {
  std::fprintf(
      stderr,
      "usage: spin3ds-modelgen knot|capacity OUTPUT.3DS\n"
      "       spin3ds-modelgen sphere|reversed-sphere|capacity-sphere SEGMENTS RINGS RADIUS "
      "OUTPUT\n"
      "       spin3ds-modelgen torus|capacity-torus SEGMENTS SIDES MAJOR MINOR OUTPUT\n"
      "         (capacity-: with a small triangle and loose vertices up to 801)\n"
      "         (OUTPUT ends in .3ds, .obj, .stl, .ply or .gltf)\n"
      "       spin3ds-modelgen kinds FOLDER   (the converter's fixture models)\n");
  return 2;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The shape in the format OUTPUT's extension names; false for none known.
bool Encode(const models::Shape& shape, const std::string& output, std::vector<uint8_t>& bytes) {
  std::string text;
  if (EndsWith(output, ".3ds"))
    bytes = models::ThreeDs(shape, "Sphere");
  else if (EndsWith(output, ".obj"))
    text = models::Obj(shape);
  else if (EndsWith(output, ".stl"))
    text = models::Stl(shape);
  else if (EndsWith(output, ".ply"))
    text = models::Ply(shape, false);
  else if (EndsWith(output, ".gltf"))
    text = models::Gltf({shape}, {{0, {0, 0, 0}, {1, 1, 1}}});
  else
    return false;
  if (!text.empty()) bytes.assign(text.begin(), text.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  models::Shape shape;
  std::vector<uint8_t> bytes;
  const char* output = argv[argc - 1];
  if (argc == 3 && command == "kinds") {
    for (const models::Kind& kind : models::Kinds()) {
      const std::string path = std::string(output) + "/" + kind.name;
      if (!tds::SaveBytes(path, std::vector<uint8_t>(kind.bytes.begin(), kind.bytes.end()))) {
        std::fprintf(stderr, "spin3ds-modelgen: cannot write %s\n", path.c_str());
        return 2;
      }
      std::printf("%s\n", path.c_str());
    }
    return 0;
  }
  if (argc == 3 && (command == "knot" || command == "capacity")) {
    // 600 vertices and 1200 faces; the capacity model adds a triangle and
    // loose vertices so that its last records land at the highest indices.
    const bool knot = command == "knot";
    const models::Shape tube = models::TorusKnot(100, 6, kRadius);
    shape = knot ? tube : models::AtCapacity(tube);
    bytes = models::ThreeDs(shape, knot ? "Knot" : "Capacity");
  } else if (argc == 6 && (command == "sphere" || command == "reversed-sphere" ||
                           command == "capacity-sphere")) {
    const int segments = std::atoi(argv[2]), rings = std::atoi(argv[3]);
    if (segments < 3 || rings < 2) return Usage();
    shape = models::UvSphere(segments, rings, std::atof(argv[4]));
    if (command == "reversed-sphere") shape = models::Reversed(shape);
    if (command == "capacity-sphere") shape = models::AtCapacity(shape);
    if (!Encode(shape, output, bytes)) return Usage();
  } else if (argc == 7 && (command == "torus" || command == "capacity-torus")) {
    const int segments = std::atoi(argv[2]), sides = std::atoi(argv[3]);
    if (segments < 3 || sides < 3) return Usage();
    shape = models::Torus(segments, sides, std::atof(argv[4]), std::atof(argv[5]));
    if (command == "capacity-torus") shape = models::AtCapacity(shape);
    if (!Encode(shape, output, bytes)) return Usage();
  } else {
    return Usage();
  }
  if (!tds::SaveBytes(output, bytes)) {
    std::fprintf(stderr, "spin3ds-modelgen: cannot write %s\n", output);
    return 2;
  }
  std::printf("%s: %zu vertices, %zu faces\n", output, shape.vertices.size(), shape.faces.size());
  return 0;
}
