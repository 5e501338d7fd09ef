// The integer square root of the 16-bit build: a first guess from a table by
// the argument's top bits, then Newton's steps down to the root. On a 386
// a division is one instruction among about two dozen, where the reference's
// bit-by-bit root takes some eighty. Checked against the exact root for
// every 32-bit argument by tests/render/shading_test.cpp.
#pragma once
#include <stdint.h>

namespace table_root {

// ceil(16 * sqrt(t + 1)) - 1 for t = 64 to 255, the top bits of an argument
// of 64 or more: one byte each, 129 to 256 less one.
struct Guesses {
  uint8_t Of[192];
};
constexpr Guesses BuildGuesses() {
  Guesses g{};
  uint32_t v = 0;
  for (uint32_t t = 64; t < 256; ++t) {
    while (v * v < 256 * (t + 1)) ++v;
    g.Of[t - 64] = static_cast<uint8_t>(v - 1);
  }
  return g;
}
constexpr Guesses kGuesses = BuildGuesses();

}  // namespace table_root

// x lies below (t + 1) * 4^k, where t is x's top bits taken at an even
// shift 2k, so the table's guess scaled by 2^k is at or above the root; 8
// is for x below 64. From at or above it, each step (g + x / g) / 2 comes
// nearer until it stops coming down, which it does exactly at the root.
inline uint16_t TableRoot(uint32_t x) {
  if (x == 0) return 0;
  uint32_t g = 8;
  if (x >= 64) {
    const int shift = (31 - __builtin_clz(x) - 6) & ~1;
    const uint32_t guess = table_root::kGuesses.Of[(x >> shift) - 64] + 1u;
    g = ((guess << (shift / 2)) + 15) >> 4;
  }
  for (;;) {
    const uint32_t next = (g + x / g) >> 1;
    if (next >= g) return static_cast<uint16_t>(g);
    g = next;
  }
}
