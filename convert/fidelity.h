// How much a converted model looks like the mesh it was made of: both are
// centred on their bounding box and scaled by its largest side, drawn
// straight along each axis, and compared by the overlap of their outlines
// (the covered pixels both share over those either covers) and by how much
// of what is seen are faces turned toward the eye.
#pragma once
#include <stddef.h>

#include <array>
#include <vector>

#include "convert/mesh.h"

namespace convert {

// The pixels of a mesh seen along one axis, and from each end of it how
// many show a face turned toward the eye.
struct View {
  std::vector<bool> covered;  // size * size
  size_t count = 0;           // covered pixels
  size_t front[2] = {0, 0};   // seen from the + end, from the - end
};

struct Picture {
  int size = 0;
  std::array<View, 3> views;  // along x, y, z
  // The share of covered pixels, over the six ends, whose nearest face
  // faces the eye; 1 for a closed mesh wound outward.
  double FrontShare() const;
};

// The mesh drawn at size x size pixels a view; the nearest face of a pixel
// is the one that covers its centre nearest the eye.
Picture Draw(const Mesh& mesh, int size);

// Of each face whether it can be seen from outside: from either end of the
// three axes or the four diagonals, drawn at size x size, its centre is
// not behind the surface seen there. Faces inside a closed part, or under
// a plate that lies on another, are not.
std::vector<bool> VisibleFaces(const Mesh& mesh, int size);

struct Likeness {
  std::array<double, 3> outline = {0, 0, 0};  // overlap seen along x, y, z
  double front = 0;                           // the result's FrontShare
  double Worst() const;                       // the smallest of the three overlaps
};

// The result against the original's picture. any_turn tries the result in
// each of the 24 ways a cube can lie on its axes and keeps the one whose
// outlines overlap most, for results whose axes were exchanged.
Likeness Compare(const Picture& original, const Mesh& result, bool any_turn = false);

}  // namespace convert
