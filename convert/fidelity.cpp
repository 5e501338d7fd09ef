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

View DrawAlong(const Mesh& mesh, const Frame& frame, int axis, int size) {
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const size_t pixels = size_t(size) * size;
  std::vector<float> nearest(pixels, -HUGE_VALF), farthest(pixels, HUGE_VALF);
  std::vector<uint8_t> facing(pixels, 0);  // bit 0: nearest faces +, bit 1: farthest faces -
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
    const bool toward_plus = area > 0;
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
        if (depth > nearest[at]) {
          nearest[at] = depth;
          facing[at] = (facing[at] & 2) | (toward_plus ? 1 : 0);
        }
        if (depth < farthest[at]) {
          farthest[at] = depth;
          facing[at] = (facing[at] & 1) | (toward_plus ? 0 : 2);
        }
      }
    }
  }
  View view;
  view.covered.resize(pixels);
  for (size_t at = 0; at < pixels; ++at) {
    if (nearest[at] == -HUGE_VALF) continue;
    view.covered[at] = true;
    ++view.count;
    view.front[0] += facing[at] & 1;
    view.front[1] += facing[at] >> 1;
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
