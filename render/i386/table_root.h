// The integer square root of the 16-bit build: a first guess from a table by
// the argument's top bits, one Newton step and a correction by one. On a 386
// a division is one instruction among about twenty, where the reference's
// bit-by-bit root takes some eighty. Checked against the exact root for
// every argument up to the largest squared length and beyond by
// tests/render/shading_test.cpp; the intensity loop of
// render/i386/shading.cpp takes the same steps in assembly.
#pragma once
#include <stdint.h>

namespace table_root {

// By the place p of an argument's top bit, k for the even shift 2k that
// brings its top bits t to 64 to 255; 0 below 64, which is t itself.
struct Shifts {
  uint8_t Of[32];
};
constexpr Shifts BuildShifts() {
  Shifts s{};
  for (int p = 6; p < 32; ++p) s.Of[p] = static_cast<uint8_t>((p - 6) >> 1);
  return s;
}
constexpr Shifts kShifts = BuildShifts();

// Whatever the argument, its top bits t index the guesses below: the
// largest argument with its top bit at p, shifted by 2k, is below 256.
constexpr bool TopBitsIndexTheGuesses() {
  for (int p = 0; p < 32; ++p) {
    if ((((uint64_t{1} << (p + 1)) - 1) >> (2 * kShifts.Of[p])) >= 256) return false;
  }
  return true;
}
static_assert(TopBitsIndexTheGuesses(), "t is below 256 for every argument");

// By t, 16 times the guess: from 64, 16 * sqrt(t + 1/2) rounded, the
// largest v with (2v - 1)^2 below 1024 * t + 512, which is never a square,
// and at most 255; below 64, 16 times the root of t itself.
struct Guesses {
  uint8_t Of[256];
};
constexpr Guesses BuildGuesses() {
  Guesses g{};
  uint32_t v = 0, root = 0;
  for (uint32_t t = 0; t < 256; ++t) {
    while ((root + 1) * (root + 1) <= t) ++root;
    while ((2 * v + 1) * (2 * v + 1) < 1024 * t + 512) ++v;
    g.Of[t] = static_cast<uint8_t>(t < 64 ? 16 * root : v < 255 ? v : 255);
  }
  return g;
}
constexpr Guesses kGuesses = BuildGuesses();

}  // namespace table_root

// Exact below this: from here the step reaches 65536, whose square wraps.
// The largest squared length, 3 * 2^30, lies well below.
const uint32_t TABLE_ROOT_LIMIT = 65535u * 65535u + 65535u;

// x lies in [t * 4^k, (t + 1) * 4^k), and the table's guess scaled by 2^k
// lies near the middle of the root's range (below 64, on the root). A
// Newton step from any guess stays at or above the root, and from these it
// lands on the root or one above it, which the square tells apart.
inline uint16_t TableRoot(uint32_t x) {
  if (x == 0) return 0;
  const int k = table_root::kShifts.Of[31 - __builtin_clz(x)];
  uint32_t g = (static_cast<uint32_t>(table_root::kGuesses.Of[x >> (2 * k)]) << k) >> 4;
  g = (g + x / g) >> 1;
  return static_cast<uint16_t>(g - (g * g > x ? 1 : 0));
}
