// Vertex normals from the projected faces, and vertex intensities 0 to 64.
#pragma once
#include <stdint.h>

#include "driver/scene.h"

#if defined(__i386__)
void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c);
#endif
void ComputeIntensities();
uint16_t IntSqrt(uint32_t x);

#if !defined(__i386__)
// The intensity loop's roots of a block of squares at once, each as IntSqrt
// gives it.
const int INT_SQRT_BLOCK = 8;
void IntSqrtBlock(const uint32_t (&squares)[INT_SQRT_BLOCK], uint16_t (&roots)[INT_SQRT_BLOCK]);

namespace shading_detail {
// A vertex record as eight 16-bit words, in memory order. Unsigned, so
// that the products and sums wrap as defined arithmetic; their bits are
// those of the signed words.
typedef uint16_t Words __attribute__((vector_size(16)));

inline Words LoadWords(const ViewVertex& v) {
  Words w;
  __builtin_memcpy(&w, &v, sizeof w);
  return w;
}

// The whole record is read and written, so that the next face's load of a
// shared corner's position finds one store to take it from.
inline void AddNormalWords(ViewVertex& v, Words n) {
  const Words sums = LoadWords(v) + n;
  __builtin_memcpy(&v, &sums, sizeof sums);
}
}  // namespace shading_detail

// Only the low 16 bits of each product reach the sums, so the cross product
// is taken in wrapping 16-bit words, in the words of the normal sums. Every
// other word multiplies the same two values in both products and comes out 0.
inline void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c) {
  using namespace shading_detail;
  static_assert(sizeof(ViewVertex) == sizeof(Words), "one record, eight words");
  ViewVertex& va = ViewVertices[a];
  ViewVertex& vb = ViewVertices[b];
  ViewVertex& vc = ViewVertices[c];
  const Words corner = LoadWords(va);
  const Words u = LoadWords(vb) - corner;  // (y, x, z, ...)
  const Words v = LoadWords(vc) - corner;
  const Words cross =
      __builtin_shufflevector(u, u, 1, 2, 0, 3, 4, 5, 6, 7) *
          __builtin_shufflevector(v, v, 2, 0, 1, 3, 4, 5, 6, 7) -
      __builtin_shufflevector(u, u, 2, 0, 1, 3, 4, 5, 6, 7) *
          __builtin_shufflevector(v, v, 1, 2, 0, 3, 4, 5, 6, 7);  // (y, x, z, 0, ...)
  const Words n = __builtin_shufflevector(cross, Words{}, 8, 8, 8, 0, 1, 2, 3, 4);
  AddNormalWords(va, n);
  AddNormalWords(vb, n);
  AddNormalWords(vc, n);
}
#endif
