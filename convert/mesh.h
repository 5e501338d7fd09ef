// The triangle mesh the converter passes from step to step: float positions
// and corner indices, three per triangle, in the winding the program draws;
// as read, also the normals the file gives each corner, where it gives any.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace convert {

struct Mesh {
  std::vector<float> xyz;         // three floats per vertex
  std::vector<uint32_t> corners;  // three indices per triangle
  // Three floats per corner, or none at all. A corner the file gives no
  // normal has 0, 0, 0. Only the mesh read has them: each step after the
  // import makes a mesh without.
  std::vector<float> normals;
  size_t VertexCount() const { return xyz.size() / 3; }
  size_t FaceCount() const { return corners.size() / 3; }
};

}  // namespace convert
