// Splitting vertices at creases: around each vertex its faces are grouped,
// two faces in one group when their normals are closer than the angle, and
// each group but the first gets a copy of the vertex.
#include "convert/creases.h"

#include <cmath>
#include <numeric>

namespace convert {
namespace {

std::vector<double> FaceNormals(const Mesh& mesh) {
  std::vector<double> normals(mesh.corners.size());
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    const float* a = &mesh.xyz[mesh.corners[f] * 3];
    const float* b = &mesh.xyz[mesh.corners[f + 1] * 3];
    const float* c = &mesh.xyz[mesh.corners[f + 2] * 3];
    const double e[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double g[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    double n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int axis = 0; axis < 3; ++axis) normals[f + axis] = length > 0 ? n[axis] / length : 0;
  }
  return normals;
}

int Find(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The corners that use each vertex, in face order.
std::vector<std::vector<uint32_t>> CornersOf(const Mesh& mesh) {
  std::vector<std::vector<uint32_t>> corners(mesh.VertexCount());
  for (size_t k = 0; k < mesh.corners.size(); ++k)
    corners[mesh.corners[k]].push_back(static_cast<uint32_t>(k));
  return corners;
}

Creased Split(const Mesh& mesh, const std::vector<double>& normals,
              const std::vector<std::vector<uint32_t>>& corners_of, double degrees) {
  const double smooth = std::cos(degrees * M_PI / 180);
  Creased out;
  out.degrees = degrees;
  out.mesh.corners = mesh.corners;
  for (size_t v = 0; v < mesh.VertexCount(); ++v) {
    const std::vector<uint32_t>& corners = corners_of[v];
    std::vector<int> parent(corners.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < corners.size(); ++i)
      for (size_t j = i + 1; j < corners.size(); ++j) {
        const double* a = &normals[corners[i] - corners[i] % 3];
        const double* b = &normals[corners[j] - corners[j] % 3];
        if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] >= smooth)
          parent[Find(parent, int(j))] = Find(parent, int(i));
      }
    // Each group, in the order of its first corner, a vertex of its own.
    std::vector<int> vertex_of(corners.size(), -1);
    uint16_t copies = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
      const int root = Find(parent, int(i));
      if (vertex_of[root] < 0) {
        vertex_of[root] = static_cast<int>(out.copy.size());
        out.copy.push_back(copies++);
        out.mesh.xyz.insert(out.mesh.xyz.end(), &mesh.xyz[v * 3], &mesh.xyz[v * 3] + 3);
      }
      out.mesh.corners[corners[i]] = static_cast<uint32_t>(vertex_of[root]);
    }
  }
  return out;
}

}  // namespace

Creased SplitCreases(const Mesh& mesh, size_t maxVertices) {
  const std::vector<double> normals = FaceNormals(mesh);
  const std::vector<std::vector<uint32_t>> corners_of = CornersOf(mesh);
  for (double degrees : {40.0, 60.0, 80.0}) {
    Creased split = Split(mesh, normals, corners_of, degrees);
    if (split.mesh.VertexCount() <= maxVertices) return split;
  }
  Creased whole;
  whole.mesh = mesh;
  whole.copy.assign(mesh.VertexCount(), 0);
  return whole;
}

}  // namespace convert
