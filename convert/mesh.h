// The triangle mesh the converter passes from step to step: float positions
// and corner indices, three per triangle, in the winding the program draws.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace convert {

struct Mesh {
  std::vector<float> xyz;         // three floats per vertex
  std::vector<uint32_t> corners;  // three indices per triangle
  size_t VertexCount() const { return xyz.size() / 3; }
  size_t FaceCount() const { return corners.size() / 3; }
};

}  // namespace convert
