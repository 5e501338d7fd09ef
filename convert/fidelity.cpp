// The likeness measure: each mesh rasterised along the three axes with the
// nearest and the farthest face of every pixel kept, which are the nearest
// faces seen from the two ends of the axis.
#include "convert/fidelity.h"

#include <algorithm>
#include <cmath>

namespace convert {
namespace {

struct Frame {
  double centre[3];
  double scale;  // to the square [-1, 1] of the largest side
};

Frame Normalised(const Mesh& mesh) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (uint32_t corner : mesh.corners)
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = std::min(lo[axis], double(mesh.xyz[corner * 3 + axis]));
      hi[axis] = std::max(hi[axis], double(mesh.xyz[corner * 3 + axis]));
    }
  Frame frame;
  double side = 0;
  for (int axis = 0; axis < 3; ++axis) {
    frame.centre[axis] = (lo[axis] + hi[axis]) / 2;
    side = std::max(side, hi[axis] - lo[axis]);
  }
  frame.scale = side > 0 ? 2 / side : 1;
  return frame;
}

// Of each pixel, the depth along the axis and the face of the nearest and
// of the farthest surface that covers its centre (-1: none); and of each
// face whether it faces the + end.
struct Depths {
  std::vector<float> nearest, farthest;
  std::vector<int32_t> nearest_face, farthest_face;
  std::vector<bool> toward_plus;
};

Depths RasterAlong(const Mesh& mesh, const Frame& frame, int axis, int size) {
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const size_t pixels = size_t(size) * size;
  Depths out;
  out.nearest.assign(pixels, -HUGE_VALF);
  out.farthest.assign(pixels, HUGE_VALF);
  out.nearest_face.assign(pixels, -1);
  out.farthest_face.assign(pixels, -1);
  out.toward_plus.assign(mesh.FaceCount(), false);
  const double half = size / 2.0;
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        p[k][c] = (mesh.xyz[mesh.corners[f + k] * 3 + c] - frame.centre[c]) * frame.scale;
    // Pixel coordinates: the square [-1, 1] onto [0, size).
    double x[3], y[3], d[3];
    for (int k = 0; k < 3; ++k) {
      x[k] = (p[k][u] + 1) * half;
      y[k] = (p[k][v] + 1) * half;
      d[k] = p[k][axis];
    }
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) continue;
    // Seen from the + end, a face turned counter-clockwise in (u, v) faces the eye.
    out.toward_plus[f / 3] = area > 0;
    const int face = static_cast<int32_t>(f / 3);
    const int x0 = std::max(0, int(std::ceil(std::min({x[0], x[1], x[2]}) - 0.5)));
    const int x1 = std::min(size - 1, int(std::floor(std::max({x[0], x[1], x[2]}) - 0.5)));
    const int y0 = std::max(0, int(std::ceil(std::min({y[0], y[1], y[2]}) - 0.5)));
    const int y1 = std::min(size - 1, int(std::floor(std::max({y[0], y[1], y[2]}) - 0.5)));
    for (int j = y0; j <= y1; ++j) {
      const double cy = j + 0.5;
      for (int i = x0; i <= x1; ++i) {
        const double cx = i + 0.5;
        const double w0 = ((x[1] - cx) * (y[2] - cy) - (x[2] - cx) * (y[1] - cy)) / area;
        const double w1 = ((x[2] - cx) * (y[0] - cy) - (x[0] - cx) * (y[2] - cy)) / area;
        const double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float depth = static_cast<float>(w0 * d[0] + w1 * d[1] + w2 * d[2]);
        const size_t at = size_t(j) * size + i;
        if (depth > out.nearest[at]) {
          out.nearest[at] = depth;
          out.nearest_face[at] = face;
        }
        if (depth < out.farthest[at]) {
          out.farthest[at] = depth;
          out.farthest_face[at] = face;
        }
      }
    }
  }
  return out;
}

View DrawAlong(const Mesh& mesh, const Frame& frame, int axis, int size) {
  const Depths depths = RasterAlong(mesh, frame, axis, size);
  View view;
  view.covered.resize(depths.nearest.size());
  for (size_t at = 0; at < depths.nearest.size(); ++at) {
    if (depths.nearest_face[at] < 0) continue;
    view.covered[at] = true;
    ++view.count;
    view.front[0] += depths.toward_plus[depths.nearest_face[at]];
    view.front[1] += !depths.toward_plus[depths.farthest_face[at]];
  }
  return view;
}

double Overlap(const View& a, const View& b) {
  size_t both = 0, either = 0;
  for (size_t at = 0; at < a.covered.size(); ++at) {
    both += a.covered[at] && b.covered[at];
    either += a.covered[at] || b.covered[at];
  }
  return either ? double(both) / either : 1;
}

// The mesh turned by a rotation that takes each axis onto an axis.
Mesh Turned(const Mesh& mesh, const int (&to)[3], const int (&sign)[3]) {
  Mesh out;
  out.corners = mesh.corners;
  out.xyz.resize(mesh.xyz.size());
  for (size_t v = 0; v < mesh.VertexCount(); ++v)
    for (int axis = 0; axis < 3; ++axis)
      out.xyz[v * 3 + to[axis]] = sign[axis] * mesh.xyz[v * 3 + axis];
  return out;
}

}  // namespace

double Picture::FrontShare() const {
  size_t covered = 0, front = 0;
  for (const View& view : views) {
    covered += 2 * view.count;
    front += view.front[0] + view.front[1];
  }
  return covered ? double(front) / covered : 0;
}

Picture Draw(const Mesh& mesh, int size) {
  Picture picture;
  picture.size = size;
  const Frame frame = Normalised(mesh);
  for (int axis = 0; axis < 3; ++axis) picture.views[axis] = DrawAlong(mesh, frame, axis, size);
  return picture;
}

std::vector<bool> VisibleFaces(const Mesh& mesh, int size) {
  std::vector<bool> seen(mesh.FaceCount(), false);
  // The three axes and the four diagonals of the cube, each from both ends.
  const double r = 1 / std::sqrt(3.0);
  const double directions[7][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1}, {r, r, r},
                                   {-r, r, r}, {r, -r, r}, {r, r, -r}};
  // A face is seen when its centre is no farther than the surface seen
  // around its pixel, within a pixel's depth.
  const double slack = 2.0 / size;
  for (const auto& d : directions) {
    // A frame with the direction as its z axis.
    const double other[3] = {std::fabs(d[0]) < 0.9 ? 1.0 : 0.0, std::fabs(d[0]) < 0.9 ? 0.0 : 1.0,
                             0};
    double a[3] = {d[1] * other[2] - d[2] * other[1], d[2] * other[0] - d[0] * other[2],
                   d[0] * other[1] - d[1] * other[0]};
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& c : a) c /= length;
    const double b[3] = {d[1] * a[2] - d[2] * a[1], d[2] * a[0] - d[0] * a[2],
                         d[0] * a[1] - d[1] * a[0]};
    Mesh turned;
    turned.corners = mesh.corners;
    turned.xyz.resize(mesh.xyz.size());
    for (size_t v = 0; v < mesh.VertexCount(); ++v) {
      const float* p = &mesh.xyz[v * 3];
      turned.xyz[v * 3] = static_cast<float>(p[0] * a[0] + p[1] * a[1] + p[2] * a[2]);
      turned.xyz[v * 3 + 1] = static_cast<float>(p[0] * b[0] + p[1] * b[1] + p[2] * b[2]);
      turned.xyz[v * 3 + 2] = static_cast<float>(p[0] * d[0] + p[1] * d[1] + p[2] * d[2]);
    }
    const Frame frame = Normalised(turned);
    const Depths depths = RasterAlong(turned, frame, 2, size);
    for (size_t f = 0; f < mesh.FaceCount(); ++f) {
      if (seen[f]) continue;
      double c[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis)
          c[axis] += (turned.xyz[turned.corners[f * 3 + k] * 3 + axis] - frame.centre[axis]) *
                     frame.scale / 3;
      const int i = std::clamp(int((c[0] + 1) * size / 2), 0, size - 1);
      const int j = std::clamp(int((c[1] + 1) * size / 2), 0, size - 1);
      float near = HUGE_VALF, far = -HUGE_VALF;
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          const int x = std::clamp(i + di, 0, size - 1), y = std::clamp(j + dj, 0, size - 1);
          const size_t at = size_t(y) * size + x;
          if (depths.nearest_face[at] < 0) continue;
          near = std::min(near, depths.nearest[at]);
          far = std::max(far, depths.farthest[at]);
        }
      seen[f] = near == HUGE_VALF || c[2] >= near - slack || c[2] <= far + slack;
    }
  }
  return seen;
}

double Likeness::Worst() const { return std::min({outline[0], outline[1], outline[2]}); }

Likeness Compare(const Picture& original, const Mesh& result, bool any_turn) {
  static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                    {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  Likeness best;
  double best_sum = -1;
  for (int order = 0; order < (any_turn ? 6 : 1); ++order)
    for (int signs = 0; signs < (any_turn ? 8 : 1); ++signs) {
      // An odd permutation needs an odd number of mirrored axes to stay a rotation.
      const int sign[3] = {signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1};
      const bool odd = order >= 3;
      if ((sign[0] * sign[1] * sign[2] < 0) != odd) continue;
      const Picture picture = any_turn ? Draw(Turned(result, kOrders[order], sign), original.size)
                                       : Draw(result, original.size);
      Likeness likeness;
      double sum = 0;
      for (int axis = 0; axis < 3; ++axis) {
        likeness.outline[axis] = Overlap(original.views[axis], picture.views[axis]);
        sum += likeness.outline[axis];
      }
      likeness.front = picture.FrontShare();
      if (sum > best_sum) {
        best = likeness;
        best_sum = sum;
      }
    }
  return best;
}

}  // namespace convert
