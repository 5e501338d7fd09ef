// Meshes that stand for the kinds of model users bring and the converter
// must keep recognisable: many separate tiles, an assembly of small parts
// and thin rods, thin legs just over the face limit, open surfaces, a box
// with hard edges and a small model within the program's limits.
#pragma once
#include <string>
#include <vector>

#include "tools/modelgen/shapes.h"

namespace models {

struct Kind {
  std::string name;  // also the file's name, with its extension
  std::string bytes;
};

// "knot-tiles.obj" (1450 separate slabs along a knot, 17400 faces),
// "assembly.obj" (a block, cylinders, 100 small bolts and thin rods, 32972
// faces), "spider.stl" (a body on eight thin legs, 1224 faces),
// "open-scene.obj" (a ground sheet, an open bowl, an uncapped tube and a
// standing cloth wound the other way, 5192 faces), "box.stl" (12 faces,
// hard edges), "small.3ds" (a box of side 2, within the limits: the
// program would show it a few rows high).
std::vector<Kind> Kinds();

// A tube from one point to another of the given radius and sides, with its
// two ends closed or open; wound outward.
Shape Tube(std::array<double, 3> from, std::array<double, 3> to, double radius, int sides,
           bool capped);
// Both shapes in one.
void Add(Shape& to, const Shape& more);

}  // namespace models
