// Welding, orienting, simplifying and placing a mesh so that the program
// can load it and show it whole; the simplification is meshoptimizer's.
#include "convert/fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "driver/scene.h"
#include "tools/3ds_writer/writer.h"

// Takes a mesh, a flat list of coordinates with three corner indices per face, through the steps
// from raw triangles to the bytes of a model file. Steps that drop faces gather the surviving
// corners and end in Compact, so no unused vertex is left to stretch a later bounding box or count
// against the vertex limit. Splitting into pieces and collapsing edges both go by shared vertex
// indices, so Weld has to come before them. Place comes last on the mesh, since it trades floats
// for 16-bit integers, and ModelFile writes what it returns. Reverse, OrientOutward and
// OrientPieces change the mesh they are given; the others return a new one.
static_assert(convert::kMaxVertices == ARRAY_MAXCOORDS + 1, "the vertex arrays' size");
static_assert(convert::kMaxFaces == ARRAY_MAXFACES + 1, "the face array's size");

namespace convert {
namespace {

// Starts inside out, so the first point sets both ends. With no point it stays that way: Centre is
// then not a number and hi - lo is negative infinity, which callers must allow for.
struct Box {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double Centre(int axis) const { return (lo[axis] + hi[axis]) / 2; }
};

// Covers every vertex in the list, whether a face uses it or not.
Box BoundingBox(const Mesh& mesh) {
  Box box;
  for (size_t i = 0; i < mesh.xyz.size(); ++i) {
    box.lo[i % 3] = std::min(box.lo[i % 3], double(mesh.xyz[i]));
    box.hi[i % 3] = std::max(box.hi[i % 3], double(mesh.xyz[i]));
  }
  return box;
}

// Compares indices, not positions, so two vertices at one place count as different until they have
// been welded.
bool Degenerate(const uint32_t* f) { return f[0] == f[1] || f[1] == f[2] || f[0] == f[2]; }

// A corner at infinity or at no number at all would spoil the centre and the
// scale of everything else.
bool Finite(const std::vector<float>& xyz, const uint32_t* f) {
  for (int corner = 0; corner < 3; ++corner)
    for (int axis = 0; axis < 3; ++axis)
      if (!std::isfinite(xyz[f[corner] * 3 + axis])) return false;
  return true;
}

// Keeps only the vertices the corners use, numbered in the order the
// corners first use them.
Mesh Compact(const std::vector<float>& xyz, const std::vector<uint32_t>& corners) {
  std::vector<uint32_t> remap(xyz.size() / 3, UINT32_MAX);
  Mesh out;
  out.corners.resize(corners.size());
  for (size_t k = 0; k < corners.size(); ++k) {
    // UINT32_MAX marks a vertex not met yet; the first corner that uses it gives it the next free
    // number, which is the vertex count before its coordinates are appended.
    uint32_t& to = remap[corners[k]];
    if (to == UINT32_MAX) {
      to = static_cast<uint32_t>(out.VertexCount());
      out.xyz.insert(out.xyz.end(), &xyz[corners[k] * 3], &xyz[corners[k] * 3] + 3);
    }
    out.corners[k] = to;
  }
  return out;
}

// Both limits are inclusive.
bool Fits(const Mesh& mesh, size_t maxFaces, size_t maxVertices) {
  return mesh.FaceCount() <= maxFaces && mesh.VertexCount() <= maxVertices;
}

}  // namespace

Mesh Weld(const Mesh& mesh) {
  // -0 and +0 are the same place but not the same bytes.
  std::vector<float> xyz(mesh.xyz);
  // Adding +0 turns -0 into +0 and leaves every other finite value as it is.
  for (float& c : xyz) c += 0.0f;
  // Each position's first vertex, by its bytes, stands for all at it.
  struct Hash {
    // The products wrap round, which is harmless here. Positions with equal hashes are still told
    // apart by comparing the whole key, so a collision costs time only.
    size_t operator()(const std::array<uint32_t, 3>& b) const {
      return (b[0] * 73856093u) ^ (b[1] * 19349663u) ^ (b[2] * 83492791u);
    }
  };
  std::unordered_map<std::array<uint32_t, 3>, uint32_t, Hash> first;
  first.reserve(mesh.VertexCount());
  std::vector<uint32_t> same(mesh.VertexCount());
  for (size_t v = 0; v < same.size(); ++v) {
    std::array<uint32_t, 3> bits;
    std::memcpy(bits.data(), &xyz[v * 3], sizeof bits);
    // emplace leaves an existing entry alone and returns it, so a repeated position yields the
    // index of its first vertex.
    same[v] = first.emplace(bits, static_cast<uint32_t>(v)).first->second;
  }
  std::vector<uint32_t> kept;
  kept.reserve(mesh.corners.size());
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    const uint32_t face[3] = {same[mesh.corners[f]], same[mesh.corners[f + 1]],
                              same[mesh.corners[f + 2]]};
    // The test uses the joined indices, since a face may become degenerate only once its corners
    // have been joined.
    if (!Degenerate(face) && Finite(xyz, face)) kept.insert(kept.end(), face, face + 3);
  }
  return Compact(xyz, kept);
}

// For a closed mesh the sum does not depend on the point it is taken from; for an open one it
// does, and the box centre makes the result independent of where the model lies. In a cube of side
// 2 each of the 12 triangles adds 4, and 48 / 6 gives 8. A mesh without faces gives 0.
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
  // A volume of exactly zero, as of a flat or empty mesh, gives no reason to turn anything.
  if (SignedVolume(mesh) >= 0) return false;
  Reverse(mesh);
  return true;
}

// Each round starts again from the full mesh rather than from the last candidate, so the losses of
// failed rounds do not add up. When no round fits, ok stays false and the returned mesh is empty,
// so callers must look at ok first.
Simplified Simplify(const Mesh& mesh, size_t maxFaces, size_t maxVertices,
                    const std::function<void(int, size_t)>& onPass, Method method) {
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
  // The simplifiers may write up to as many indices as they are given, so the buffer has the full
  // size whatever the target.
  std::vector<uint32_t> out(mesh.corners.size());
  size_t target = std::min(maxFaces, mesh.FaceCount());
  // Each round asks for fewer faces, in proportion to how far the vertices
  // are over their limit; open and ragged meshes keep more vertices per face.
  for (int round = 0; round < 64 && target > 0; ++round) {
    if (onPass) onPass(round + 1, target);
    size_t n = 0;
    // Targets and results are counted in indices, three to a face, hence target * 3 going in and n
    // / 3 coming out.
    if (method != Method::Sloppy)
      n = meshopt_simplify(out.data(), mesh.corners.data(), mesh.corners.size(), mesh.xyz.data(),
                           mesh.VertexCount(), 3 * sizeof(float), target * 3, kAnyError, 0,
                           nullptr);
    if (method == Method::Sloppy || (method == Method::EdgesThenSloppy && n / 3 > target)) {
      n = meshopt_simplifySloppy(out.data(), mesh.corners.data(), mesh.corners.size(),
                                 mesh.xyz.data(), mesh.VertexCount(), 3 * sizeof(float), target * 3,
                                 kAnyError, nullptr);
      result.sloppy = true;
    }
    // Only the first n entries belong to this round. The vertex count is known only after Compact,
    // as the simplifiers pick among the old indices and leave the vertex array alone.
    Mesh candidate = Compact(mesh.xyz, std::vector<uint32_t>(out.begin(), out.begin() + n));
    if (candidate.FaceCount() > 0 && Fits(candidate, maxFaces, maxVertices)) {
      result.mesh = std::move(candidate);
      result.ok = true;
      return result;
    }
    // With a limit of 801 vertices, a candidate of 1201 faces and 1602 vertices gives a share of
    // 0.5, and the next target is 1201 * 0.5 * 0.97, cut to 582.
    const double share =
        std::min(1.0, double(maxVertices) / std::max<size_t>(1, candidate.VertexCount()));
    // A candidate that stopped above the target must not raise the next one, so the smaller number
    // counts. An empty candidate counts as one face, which brings the target to 0 and ends the
    // loop.
    const size_t reached = std::min(target, std::max<size_t>(1, candidate.FaceCount()));
    // The target falls by at least one each round, even when the share is 1. It is above zero
    // here, so the subtraction cannot wrap.
    target = std::min(target - 1, static_cast<size_t>(reached * share * 0.97));
  }
  return result;
}

// The outcome depends on the order of the vertices, as earlier ones become the points that later
// ones move to. Coordinates must be finite, as Weld leaves them, for the grid cells to have a
// meaning.
Mesh WeldWithin(const Mesh& mesh, double share) {
  const Box box = BoundingBox(mesh);
  double side = 0;
  for (int axis = 0; axis < 3; ++axis) side = std::max(side, box.hi[axis] - box.lo[axis]);
  const double step = side * share;
  // Written as a negation so that a step that is not a number also ends up here, along with a zero
  // share and an empty mesh.
  if (!(step > 0)) return Weld(mesh);
  // Every vertex moves to the first one before it that lies within the
  // step, found among those in its cell of a grid of that step and the 26
  // cells around.
  struct CellHash {
    size_t operator()(const std::array<int64_t, 3>& c) const {
      return size_t(c[0] * 73856093) ^ size_t(c[1] * 19349663) ^ size_t(c[2] * 83492791);
    }
  };
  std::unordered_map<std::array<int64_t, 3>, std::vector<uint32_t>, CellHash> cells;
  cells.reserve(mesh.VertexCount());
  Mesh snapped = mesh;
  for (size_t v = 0; v < mesh.VertexCount(); ++v) {
    const float* p = &mesh.xyz[v * 3];
    std::array<int64_t, 3> cell;
    for (int axis = 0; axis < 3; ++axis)
      cell[axis] = static_cast<int64_t>(std::floor((p[axis] - box.lo[axis]) / step));
    uint32_t found = UINT32_MAX;
    for (int dx = -1; dx <= 1 && found == UINT32_MAX; ++dx)
      for (int dy = -1; dy <= 1 && found == UINT32_MAX; ++dy)
        for (int dz = -1; dz <= 1 && found == UINT32_MAX; ++dz) {
          // Two points within one step differ by at most one cell on each axis, so these 27 cells
          // hold every candidate. The first match in this order is taken, which need not be the
          // nearest.
          const auto near = cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
          if (near == cells.end()) continue;
          for (uint32_t w : near->second) {
            const float* q = &mesh.xyz[w * 3];
            const double d2 = (double(p[0]) - q[0]) * (double(p[0]) - q[0]) +
                              (double(p[1]) - q[1]) * (double(p[1]) - q[1]) +
                              (double(p[2]) - q[2]) * (double(p[2]) - q[2]);
            if (d2 <= step * step) {
              found = w;
              break;
            }
          }
        }
    if (found == UINT32_MAX) {
      // Only vertices that stay put enter the grid, so moves do not chain. With a step of 1 and
      // points at 0, 0.8 and 1.6 on a line, the second moves to 0, while the third is measured
      // against 0 alone and stays.
      cells[cell].push_back(static_cast<uint32_t>(v));
      continue;
    }
    for (int axis = 0; axis < 3; ++axis) snapped.xyz[v * 3 + axis] = mesh.xyz[found * 3 + axis];
  }
  // Snapping only makes positions equal; Weld does the joining and drops the faces this collapsed.
  Mesh welded = Weld(snapped);
  // A thin plate joined this way lies on itself: of each face and its
  // reverse only the first is kept, as of faces repeated.
  std::set<std::array<uint32_t, 3>> seen;
  std::vector<uint32_t> kept;
  for (size_t f = 0; f + 2 < welded.corners.size(); f += 3) {
    std::array<uint32_t, 3> key = {welded.corners[f], welded.corners[f + 1], welded.corners[f + 2]};
    // Sorting gives a face, its rotations and its reverse one key: 4, 7, 2 and 4, 2, 7 both become
    // 2, 4, 7. The face itself is kept with its own winding.
    std::sort(key.begin(), key.end());
    if (seen.insert(key).second)
      kept.insert(kept.end(), &welded.corners[f], &welded.corners[f] + 3);
  }
  return Compact(welded.xyz, kept);
}

namespace {

// The connected piece of each face: faces that share a vertex are one piece.
std::vector<uint32_t> Pieces(const Mesh& mesh, size_t* count) {
  std::vector<uint32_t> parent(mesh.VertexCount());
  for (uint32_t v = 0; v < parent.size(); ++v) parent[v] = v;
  // Each step also links a vertex to its grandparent, which keeps later searches short.
  auto find = [&](uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (size_t k = 0; k + 2 < mesh.corners.size(); k += 3) {
    // a stays a root through both joins, since the only link it can be given here is to itself.
    const uint32_t a = find(mesh.corners[k]);
    parent[find(mesh.corners[k + 1])] = a;
    parent[find(mesh.corners[k + 2])] = a;
  }
  std::vector<uint32_t> number(mesh.VertexCount(), UINT32_MAX), piece(mesh.FaceCount());
  *count = 0;
  for (size_t f = 0; f < mesh.FaceCount(); ++f) {
    const uint32_t root = find(mesh.corners[f * 3]);
    if (number[root] == UINT32_MAX) number[root] = static_cast<uint32_t>((*count)++);
    piece[f] = number[root];
  }
  return piece;
}

// Goes by faces, as the piece numbers do. Each piece from Pieces has at least one face, so no box
// stays inside out.
std::vector<Box> PieceBoxes(const Mesh& mesh, const std::vector<uint32_t>& piece, size_t count) {
  std::vector<Box> boxes(count);
  for (size_t f = 0; f < mesh.FaceCount(); ++f)
    for (int k = 0; k < 3; ++k)
      for (int axis = 0; axis < 3; ++axis) {
        const double c = mesh.xyz[mesh.corners[f * 3 + k] * 3 + axis];
        Box& box = boxes[piece[f]];
        box.lo[axis] = std::min(box.lo[axis], c);
        box.hi[axis] = std::max(box.hi[axis], c);
      }
  return boxes;
}

}  // namespace

Mesh DropSmallParts(const Mesh& mesh, double share) {
  size_t count = 0;
  const std::vector<uint32_t> piece = Pieces(mesh, &count);
  const std::vector<Box> boxes = PieceBoxes(mesh, piece, count);
  auto diagonal = [](const Box& box) {
    double d2 = 0;
    for (int axis = 0; axis < 3; ++axis)
      d2 += (box.hi[axis] - box.lo[axis]) * (box.hi[axis] - box.lo[axis]);
    return std::sqrt(d2);
  };
  // With a whole diagonal of 200 and a share of 0.02, pieces under 4 are dropped.
  const double least = diagonal(BoundingBox(mesh)) * share;
  std::vector<uint32_t> kept;
  for (size_t f = 0; f < mesh.FaceCount(); ++f)
    if (diagonal(boxes[piece[f]]) >= least)
      kept.insert(kept.end(), &mesh.corners[f * 3], &mesh.corners[f * 3] + 3);
  return Compact(mesh.xyz, kept);
}

// keep needs one entry per face, in face order, such as VisibleFaces returns.
Mesh Kept(const Mesh& mesh, const std::vector<bool>& keep) {
  std::vector<uint32_t> kept;
  for (size_t f = 0; f < mesh.FaceCount(); ++f)
    if (keep[f]) kept.insert(kept.end(), &mesh.corners[f * 3], &mesh.corners[f * 3] + 3);
  return Compact(mesh.xyz, kept);
}

// Swapping two corners turns the winding and leaves the first corner in place: 0, 1, 2 becomes 0,
// 2, 1.
void Reverse(Mesh& mesh) {
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3)
    std::swap(mesh.corners[f + 1], mesh.corners[f + 2]);
}

size_t OrientPieces(Mesh& mesh) {
  size_t count = 0;
  const std::vector<uint32_t> piece = Pieces(mesh, &count);
  const std::vector<Box> boxes = PieceBoxes(mesh, piece, count);
  // Each piece is measured from its own box centre, so its place in the model has no say. The sums
  // stay at six times the volume, because only their sign is used.
  std::vector<double> volume(count, 0);
  for (size_t f = 0; f < mesh.FaceCount(); ++f) {
    const Box& box = boxes[piece[f]];
    auto at = [&](int k, int axis) {
      return mesh.xyz[mesh.corners[f * 3 + k] * 3 + axis] - box.Centre(axis);
    };
    volume[piece[f]] += at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) +
                        at(0, 1) * (at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2)) +
                        at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  }
  size_t reversed = 0;
  for (double v : volume) reversed += v < 0;
  // All the sums must be complete before the first swap, as one face says nothing about its whole
  // piece.
  for (size_t f = 0; f < mesh.FaceCount(); ++f)
    if (volume[piece[f]] < 0) std::swap(mesh.corners[f * 3 + 1], mesh.corners[f * 3 + 2]);
  return reversed;
}

// Joined vertices are numbered in 16 bits, so the mesh must already be small enough for that, and
// copy, when given, needs one entry per vertex of the mesh.
Model Place(const Mesh& mesh, int radius, const std::vector<uint16_t>* copy) {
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
  // A farthest distance of 1.35 and a radius of 270 give a scale of 200, so a point 0.5 off the
  // centre lands at 100. When all vertices coincide the scale is 0, every face collapses and the
  // model comes out empty.
  const double scale = farthest > 0 ? radius / farthest : 0;

  std::map<std::pair<std::array<int16_t, 3>, uint16_t>, uint16_t> index_of;
  std::vector<uint16_t> placed(mesh.VertexCount());
  std::vector<std::array<int16_t, 3>> positions;
  for (size_t v = 0; v < mesh.VertexCount(); ++v) {
    std::array<int16_t, 3> q;
    for (int axis = 0; axis < 3; ++axis)
      q[axis] =
          static_cast<int16_t>(std::lround((mesh.xyz[v * 3 + axis] - box.Centre(axis)) * scale));
    // The second argument is the next free index and is stored only if the key is new.
    auto found = index_of.emplace(std::make_pair(q, copy ? (*copy)[v] : uint16_t(0)),
                                  static_cast<uint16_t>(positions.size()));
    if (found.second) positions.push_back(q);
    placed[v] = found.first->second;
  }
  // Faces that rounding collapsed are dropped, then the vertices only they used.
  std::vector<int> renumbered(positions.size(), -1);
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    std::array<uint16_t, 3> face = {placed[mesh.corners[f]], placed[mesh.corners[f + 1]],
                                    placed[mesh.corners[f + 2]]};
    // Positions are compared rather than indices, because vertices with different copy values can
    // share a position under two indices.
    if (positions[face[0]] == positions[face[1]] || positions[face[1]] == positions[face[2]] ||
        positions[face[0]] == positions[face[2]])
      continue;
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

// The coordinates stay in model units; neither the scale nor the centre of the source mesh is
// restored.
Mesh AsMesh(const Model& model) {
  Mesh mesh;
  for (const auto& v : model.vertices) mesh.xyz.insert(mesh.xyz.end(), v.begin(), v.end());
  for (const auto& f : model.faces) mesh.corners.insert(mesh.corners.end(), f.begin(), f.end());
  return mesh;
}

double FileUnits(int model_units) { return model_units * static_cast<double>(DIVFACTOR); }

// For q = 3 this gives 3.5 units and for q = -3 it gives -3.5, which truncate back to 3 and -3.
// Zero becomes 0.5 and returns to 0.
float FileCoordinate(int q) {
  const double middle = q >= 0 ? q + 0.5 : q - 0.5;
  return static_cast<float>(middle * static_cast<double>(DIVFACTOR));
}

// Vertices are written in the model's order, so the face indices can be passed on unchanged.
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
