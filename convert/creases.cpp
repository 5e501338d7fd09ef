// Splitting vertices at creases: around each vertex its faces are grouped,
// by the file's normal each is nearest, or two faces in one group when
// their normals are closer than the angle, and each group but the first
// gets a copy of the vertex.
#include "convert/creases.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace convert {
namespace {

// Two unit normals closer than about two degrees are one: files write
// normals rounded, and the normals of one smooth place can differ in their
// last digits.
const float kSameNormal = 0.9994f;

std::array<uint32_t, 3> Bits(const float* p) {
  const float xyz[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
  std::array<uint32_t, 3> bits;
  std::memcpy(bits.data(), xyz, sizeof bits);
  return bits;
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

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
              const std::vector<std::vector<uint32_t>>& corners_of, double degrees,
              const FileNormals& file) {
  const double smooth = std::cos(degrees * M_PI / 180);
  Creased out;
  out.degrees = degrees;
  out.by_file = !file.empty();
  out.mesh.corners = mesh.corners;
  for (size_t v = 0; v < mesh.VertexCount(); ++v) {
    const std::vector<uint32_t>& corners = corners_of[v];
    std::vector<int> parent(corners.size());
    std::iota(parent.begin(), parent.end(), 0);
    const std::vector<std::array<float, 3>> given =
        file.empty() ? std::vector<std::array<float, 3>>() : file.At(&mesh.xyz[v * 3]);
    if (!given.empty()) {
      // Each face with the file's normal nearest its own; the first face
      // with each normal stands for the group.
      std::vector<int> first(given.size(), -1);
      for (size_t i = 0; i < corners.size(); ++i) {
        const double* n = &normals[corners[i] - corners[i] % 3];
        const float face[3] = {float(n[0]), float(n[1]), float(n[2])};
        size_t nearest = 0;
        for (size_t k = 1; k < given.size(); ++k)
          if (Dot(face, given[k].data()) > Dot(face, given[nearest].data())) nearest = k;
        if (first[nearest] < 0) first[nearest] = int(i);
        parent[i] = first[nearest];
      }
    } else {
      for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j) {
          const double* a = &normals[corners[i] - corners[i] % 3];
          const double* b = &normals[corners[j] - corners[j] % 3];
          if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] >= smooth)
            parent[Find(parent, int(j))] = Find(parent, int(i));
        }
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

FileNormals::FileNormals(const Mesh& read) {
  if (read.normals.size() != read.corners.size() * 3) return;
  // Of the normals at each vertex the first is kept, and those that differ
  // from it; sorting then puts those of one position side by side.
  std::vector<bool> seen(read.VertexCount(), false);
  std::vector<std::array<float, 3>> first(read.VertexCount());
  for (size_t k = 0; k < read.corners.size(); ++k) {
    const float* n = &read.normals[k * 3];
    if (!(Dot(n, n) > 0.5f)) continue;  // no normal given here
    const uint32_t v = read.corners[k];
    if (seen[v] && Dot(n, first[v].data()) >= kSameNormal) continue;
    if (!seen[v]) first[v] = {n[0], n[1], n[2]};
    seen[v] = true;
    entries_.push_back({Bits(&read.xyz[v * 3]), {n[0], n[1], n[2]}});
  }
  std::stable_sort(entries_.begin(), entries_.end());
}

std::vector<std::array<float, 3>> FileNormals::At(const float* p) const {
  Entry key;
  key.position = Bits(p);
  const auto range = std::equal_range(entries_.begin(), entries_.end(), key);
  std::vector<std::array<float, 3>> normals;
  for (auto e = range.first; e != range.second; ++e) {
    bool known = false;
    for (const auto& n : normals) known |= Dot(n.data(), e->normal.data()) >= kSameNormal;
    if (!known) normals.push_back(e->normal);
  }
  return normals;
}

Creased SplitCreases(const Mesh& mesh, size_t maxVertices, const FileNormals& file) {
  const std::vector<double> normals = FaceNormals(mesh);
  const std::vector<std::vector<uint32_t>> corners_of = CornersOf(mesh);
  if (!file.empty()) {
    Creased split = Split(mesh, normals, corners_of, 40, file);
    if (split.mesh.VertexCount() <= maxVertices) return split;
  }
  for (double degrees : {40.0, 60.0, 80.0}) {
    Creased split = Split(mesh, normals, corners_of, degrees, FileNormals());
    if (split.mesh.VertexCount() <= maxVertices) return split;
  }
  Creased whole;
  whole.mesh = mesh;
  whole.copy.assign(mesh.VertexCount(), 0);
  return whole;
}

}  // namespace convert
