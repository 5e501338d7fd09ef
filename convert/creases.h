// Hard edges: where the file gives the faces at a vertex different normals,
// or where they meet at a sharp angle, the vertex is split, one copy for
// each side, so that the program's shading, which takes a vertex's normal
// from the faces that use it, keeps the edge sharp.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "convert/mesh.h"

namespace convert {

// The normals a file gives the corners at each position, to be found again
// by position in any mesh made of the one read: welding, simplifying and
// joining near vertices keep the positions they keep to the bit.
class FileNormals {
 public:
  FileNormals() = default;
  // Of the mesh read; holds nothing when it has no normals.
  explicit FileNormals(const Mesh& read);
  bool empty() const { return entries_.empty(); }
  // The different normals given at the position p, unit length; two that
  // are nearly one count once.
  std::vector<std::array<float, 3>> At(const float* p) const;

 private:
  struct Entry {
    std::array<uint32_t, 3> position;  // its bits, -0 made +0
    std::array<float, 3> normal;
    bool operator<(const Entry& other) const { return position < other.position; }
  };
  std::vector<Entry> entries_;  // sorted by position
};

struct Creased {
  Mesh mesh;
  // For each vertex, which copy of its position it is (0 for the first):
  // copies of one position must stay apart when the model is rounded.
  std::vector<uint16_t> copy;
  bool by_file = false;  // split where the file's normals differ
  double degrees = 0;    // the angle beyond which faces were split; 0: none
};

// Splits where the file's normals, when there are any, tell the faces at a
// vertex apart: each face goes with the file's normal at that position
// nearest its own, and at a position the file gives no normal, the angle
// decides as below. When that needs more than maxVertices, or the file
// gives none, splits at the sharpest angle that keeps the mesh within
// maxVertices, trying 40, 60 and 80 degrees; a mesh that has no room for
// any is returned whole.
Creased SplitCreases(const Mesh& mesh, size_t maxVertices, const FileNormals& file = FileNormals());

}  // namespace convert
