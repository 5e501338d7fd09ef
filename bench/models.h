// The models the benchmarks and the frame-hash check run on: UV spheres at
// several tessellations, written as 3DS files with the fixture writer.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace bench {

struct ModelShape {
  const char* name;  // file stem, also the benchmark's label
  int segments;      // around the axis
  int rings;         // from pole to pole
  float radius;      // file units; the loader multiplies by 5
  bool capacity;     // one small triangle and loose vertices more: 801, 1201
  bool cubic;        // pushed out onto a cube: corners reach past the sides
};

// About 50, 200, 600 and 1201 faces that stay on screen, and one rounded
// cube so large that its corners cross every border of the screen.
extern const ModelShape kModels[];
extern const int kModelCount;

int FacesOf(const ModelShape& shape);
std::vector<uint8_t> SphereFile(const ModelShape& shape);

}  // namespace bench
