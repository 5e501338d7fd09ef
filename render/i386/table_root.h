// The integer square root of the 16-bit build: a first guess from a table by
// the argument's top bits, one Newton step and a correction by one. On a 386
// a division is one instruction among about twenty, where the reference's
// bit-by-bit root takes some eighty. Checked against the exact root for
// every 32-bit argument by tests/render/shading_test.cpp; the intensity loop
// of render/i386/shading.cpp takes the same steps in assembly.
#pragma once
#include <stdint.h>

namespace table_root {

// 16 * sqrt(t + 1/2), rounded, less 128, for t = 64 to 255, the top bits of
// an argument of 64 or more: 0 to 128, one byte each. Rounded is the largest
// v with (2v - 1)^2 below 4 * 256 * (t + 1/2), which is never a square.
struct Guesses {
  uint8_t Of[192];
};
constexpr Guesses BuildGuesses() {
  Guesses g{};
  uint32_t v = 0;
  for (uint32_t t = 64; t < 256; ++t) {
    while ((2 * v + 1) * (2 * v + 1) < 1024 * t + 512) ++v;
    g.Of[t - 64] = static_cast<uint8_t>(v - 128);
  }
  return g;
}
constexpr Guesses kGuesses = BuildGuesses();

}  // namespace table_root

// x lies in [t * 4^k, (t + 1) * 4^k), where t is x's top bits taken at an
// even shift 2k, and the table's guess scaled by 2^k lies near the middle of
// the root's range; below 64 the guess is one more than the place of x's top
// bit. A Newton step from any guess stays at or above the root, and from
// these it lands on the root or one above it, which the square tells apart
// (the step never reaches 65536, so the square fits 32 bits).
inline uint16_t TableRoot(uint32_t x) {
  if (x == 0) return 0;
  const int top = 31 - __builtin_clz(x);
  uint32_t g = static_cast<uint32_t>(top) + 1;
  if (top >= 6) {
    const int k = (top - 6) >> 1;
    g = ((table_root::kGuesses.Of[(x >> (2 * k)) - 64] + 128u) << k) >> 4;
  }
  g = (g + x / g) >> 1;
  return static_cast<uint16_t>(g - (g * g > x ? 1 : 0));
}
