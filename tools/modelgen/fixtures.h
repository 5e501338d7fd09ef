// Model files built with the 3DS writer for the tests and the fuzzer: every
// chunk kind the loader knows, nesting, both list orders, the capacity
// limits, and whole scenes laid out the way modelling programs save them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace models {

struct Model {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Small valid models, quick enough to sweep byte by byte.
std::vector<Model> SmallModels();
// Valid models at the capacities (801 vertices, 1201 faces) over one mesh
// and over several; for the fuzzer's seeds and a few sampled sweeps.
std::vector<Model> LimitModels();
// Scenes as modelling programs save them, each named for what it shows:
// "nine_objects" (nine boxes, -10 to 10 on every axis, material chunks),
// "camera_beside_mesh" (a camera object, then a box with coordinates of
// both signs, then a keyframer animating both), "two_placements" (one box
// placed twice by the keyframer; only the first placement is a mesh),
// "beyond_range" (five boxes, the farthest corners at -856 and 1227),
// "empty" (no bytes at all) and "text" (a short line of text).
std::vector<Model> SceneFiles();
// The scene file of that name; aborts when there is none.
std::vector<uint8_t> SceneFile(const std::string& name);

}  // namespace models
