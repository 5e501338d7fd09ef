// Valid model files built with the 3DS writer: every chunk kind the loader
// knows, nesting, both list orders, several objects and the capacity limits.
// The robustness sweeps damage them; the fuzzer starts from them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace robust {

struct Model {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Small models, quick enough to sweep byte by byte.
std::vector<Model> SmallModels();
// Models at the capacities (801 vertices, 1201 faces) and at the coordinate
// limit; for the fuzzer's seeds and a few sampled sweeps.
std::vector<Model> LimitModels();

}  // namespace robust
