// Hard edges: where faces meet at a sharp angle the vertex is split, one
// copy for each side, so that the program's shading, which takes a vertex's
// normal from the faces that use it, keeps the edge sharp.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "convert/mesh.h"

namespace convert {

struct Creased {
  Mesh mesh;
  // For each vertex, which copy of its position it is (0 for the first):
  // copies of one position must stay apart when the model is rounded.
  std::vector<uint16_t> copy;
  double degrees = 0;  // the angle beyond which faces were split; 0: none
};

// Splits at the sharpest angle that keeps the mesh within maxVertices,
// trying 40, 60 and 80 degrees; a mesh that has no room for any is
// returned whole.
Creased SplitCreases(const Mesh& mesh, size_t maxVertices);

}  // namespace convert
