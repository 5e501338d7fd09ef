// Welding, orienting, simplifying and placing a mesh so that the program
// can load it and show it whole; the simplification is meshoptimizer's.
#include "convert/fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "driver/scene.h"
#include "tools/3ds_writer/writer.h"

static_assert(convert::kMaxVertices == ARRAY_MAXCOORDS + 1, "the vertex arrays' size");
static_assert(convert::kMaxFaces == ARRAY_MAXFACES + 1, "the face array's size");

namespace convert {
namespace {

struct Box {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double Centre(int axis) const { return (lo[axis] + hi[axis]) / 2; }
};

Box BoundingBox(const Mesh& mesh) {
  Box box;
  for (size_t i = 0; i < mesh.xyz.size(); ++i) {
    box.lo[i % 3] = std::min(box.lo[i % 3], double(mesh.xyz[i]));
    box.hi[i % 3] = std::max(box.hi[i % 3], double(mesh.xyz[i]));
  }
  return box;
}

bool Degenerate(const uint32_t* f) { return f[0] == f[1] || f[1] == f[2] || f[0] == f[2]; }

// A corner at infinity or at no number at all would spoil the centre and the
// scale of everything else.
bool Finite(const std::vector<float>& xyz, const uint32_t* f) {
  for (int corner = 0; corner < 3; ++corner)
    for (int axis = 0; axis < 3; ++axis)
      if (!std::isfinite(xyz[f[corner] * 3 + axis])) return false;
  return true;
}

// Keeps only the vertices the corners use, in their old order.
Mesh Compact(const std::vector<float>& xyz, const std::vector<uint32_t>& corners) {
  const size_t count = xyz.size() / 3;
  std::vector<uint32_t> remap(count);
  const size_t used =
      meshopt_optimizeVertexFetchRemap(remap.data(), corners.data(), corners.size(), count);
  Mesh out;
  out.xyz.resize(used * 3);
  out.corners.resize(corners.size());
  meshopt_remapVertexBuffer(out.xyz.data(), xyz.data(), count, 3 * sizeof(float), remap.data());
  meshopt_remapIndexBuffer(out.corners.data(), corners.data(), corners.size(), remap.data());
  return out;
}

bool Fits(const Mesh& mesh, size_t maxFaces, size_t maxVertices) {
  return mesh.FaceCount() <= maxFaces && mesh.VertexCount() <= maxVertices;
}

}  // namespace

Mesh Weld(const Mesh& mesh) {
  // -0 and +0 are the same place but not the same bytes.
  std::vector<float> xyz(mesh.xyz);
  for (float& c : xyz) c += 0.0f;
  const size_t count = mesh.VertexCount();
  std::vector<uint32_t> remap(count);
  const size_t unique = meshopt_generateVertexRemap(
      remap.data(), mesh.corners.data(), mesh.corners.size(), xyz.data(), count, 3 * sizeof(float));
  std::vector<float> joined(unique * 3);
  meshopt_remapVertexBuffer(joined.data(), xyz.data(), count, 3 * sizeof(float), remap.data());
  std::vector<uint32_t> corners(mesh.corners.size());
  meshopt_remapIndexBuffer(corners.data(), mesh.corners.data(), mesh.corners.size(), remap.data());
  std::vector<uint32_t> kept;
  kept.reserve(corners.size());
  for (size_t f = 0; f + 2 < corners.size(); f += 3)
    if (!Degenerate(&corners[f]) && Finite(joined, &corners[f]))
      kept.insert(kept.end(), &corners[f], &corners[f] + 3);
  return Compact(joined, kept);
}

double SignedVolume(const Mesh& mesh) {
  const Box box = BoundingBox(mesh);
  auto at = [&](uint32_t v, int axis) { return mesh.xyz[v * 3 + axis] - box.Centre(axis); };
  double volume = 0;
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    const uint32_t a = mesh.corners[f], b = mesh.corners[f + 1], c = mesh.corners[f + 2];
    // a . (b x c): six times the signed volume of the tetrahedron with the centre.
    volume += at(a, 0) * (at(b, 1) * at(c, 2) - at(b, 2) * at(c, 1)) +
              at(a, 1) * (at(b, 2) * at(c, 0) - at(b, 0) * at(c, 2)) +
              at(a, 2) * (at(b, 0) * at(c, 1) - at(b, 1) * at(c, 0));
  }
  return volume / 6;
}

bool OrientOutward(Mesh& mesh) {
  if (SignedVolume(mesh) >= 0) return false;
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3)
    std::swap(mesh.corners[f + 1], mesh.corners[f + 2]);
  return true;
}

Simplified Simplify(const Mesh& mesh, size_t maxFaces, size_t maxVertices,
                    const std::function<void(int, size_t)>& onPass) {
  Simplified result;
  if (Fits(mesh, maxFaces, maxVertices)) {
    result.mesh = mesh;
    result.ok = true;
    return result;
  }
  result.simplified = true;
  // The error bound is relative to the model's extent: 1 lets the simplifier
  // go as far as it must, since the face count, not the error, decides.
  const float kAnyError = 1.0f;
  std::vector<uint32_t> out(mesh.corners.size());
  size_t target = std::min(maxFaces, mesh.FaceCount());
  // Each round asks for fewer faces, in proportion to how far the vertices
  // are over their limit; open and ragged meshes keep more vertices per face.
  for (int round = 0; round < 64 && target > 0; ++round) {
    if (onPass) onPass(round + 1, target);
    size_t n =
        meshopt_simplify(out.data(), mesh.corners.data(), mesh.corners.size(), mesh.xyz.data(),
                         mesh.VertexCount(), 3 * sizeof(float), target * 3, kAnyError, 0, nullptr);
    if (n / 3 > target) {
      // Borders and separate pieces stop the edge collapses short of the
      // target; the clustering simplifier ignores topology and gets there.
      n = meshopt_simplifySloppy(out.data(), mesh.corners.data(), mesh.corners.size(),
                                 mesh.xyz.data(), mesh.VertexCount(), 3 * sizeof(float), target * 3,
                                 kAnyError, nullptr);
      result.sloppy = true;
    }
    Mesh candidate = Compact(mesh.xyz, std::vector<uint32_t>(out.begin(), out.begin() + n));
    if (candidate.FaceCount() > 0 && Fits(candidate, maxFaces, maxVertices)) {
      result.mesh = std::move(candidate);
      result.ok = true;
      return result;
    }
    const double share =
        std::min(1.0, double(maxVertices) / std::max<size_t>(1, candidate.VertexCount()));
    const size_t reached = std::min(target, std::max<size_t>(1, candidate.FaceCount()));
    target = std::min(target - 1, static_cast<size_t>(reached * share * 0.97));
  }
  return result;
}

Model Place(const Mesh& mesh, int radius) {
  Model model;
  const Box box = BoundingBox(mesh);
  double farthest = 0;
  for (size_t v = 0; v < mesh.VertexCount(); ++v) {
    double d2 = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = mesh.xyz[v * 3 + axis] - box.Centre(axis);
      d2 += d * d;
    }
    farthest = std::max(farthest, d2);
  }
  farthest = std::sqrt(farthest);
  const double scale = farthest > 0 ? radius / farthest : 0;

  std::map<std::array<int16_t, 3>, uint16_t> index_of;
  std::vector<uint16_t> placed(mesh.VertexCount());
  std::vector<std::array<int16_t, 3>> positions;
  for (size_t v = 0; v < mesh.VertexCount(); ++v) {
    std::array<int16_t, 3> q;
    for (int axis = 0; axis < 3; ++axis)
      q[axis] =
          static_cast<int16_t>(std::lround((mesh.xyz[v * 3 + axis] - box.Centre(axis)) * scale));
    auto found = index_of.emplace(q, static_cast<uint16_t>(positions.size()));
    if (found.second) positions.push_back(q);
    placed[v] = found.first->second;
  }
  // Faces that rounding collapsed are dropped, then the vertices only they used.
  std::vector<int> renumbered(positions.size(), -1);
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    std::array<uint16_t, 3> face = {placed[mesh.corners[f]], placed[mesh.corners[f + 1]],
                                    placed[mesh.corners[f + 2]]};
    if (face[0] == face[1] || face[1] == face[2] || face[0] == face[2]) continue;
    for (uint16_t& corner : face) {
      if (renumbered[corner] < 0) {
        renumbered[corner] = static_cast<int>(model.vertices.size());
        model.vertices.push_back(positions[corner]);
      }
      corner = static_cast<uint16_t>(renumbered[corner]);
    }
    model.faces.push_back(face);
  }
  return model;
}

float FileCoordinate(int q) {
  const double middle = q >= 0 ? q + 0.5 : q - 0.5;
  return static_cast<float>(middle * static_cast<double>(DIVFACTOR));
}

std::vector<uint8_t> ModelFile(const Model& model) {
  std::vector<float> xyz;
  xyz.reserve(model.vertices.size() * 3);
  for (const auto& v : model.vertices)
    for (int16_t c : v) xyz.push_back(FileCoordinate(c));
  std::vector<uint16_t> corners;
  corners.reserve(model.faces.size() * 3);
  for (const auto& f : model.faces) corners.insert(corners.end(), f.begin(), f.end());
  return tds::MeshFile(xyz, corners, "MODEL");
}

}  // namespace convert
