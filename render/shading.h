// Vertex normals from the projected faces, and vertex intensities 0 to 64.
#pragma once
#include <stdint.h>

#include "driver/scene.h"

// Adds the normal of face a, b, c to each of its corners' sums; the other
// adds every face's.
void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c);
void AccumulateFaceNormals();
void ComputeIntensities();
uint16_t IntSqrt(uint32_t x);

// The intensity loop's roots of a block of squares at once, each as IntSqrt
// gives it (the reference form's vector loop; the 16-bit build has none).
const int INT_SQRT_BLOCK = 8;
void IntSqrtBlock(const uint32_t (&squares)[INT_SQRT_BLOCK], uint16_t (&roots)[INT_SQRT_BLOCK]);

// The intensity of a vertex from its normal's depth part and length. The
// length is at least |nz|, so the quotient is 0 to 64. Dividing unsigned
// keeps that true for lengths of 32768 and more, which a signed 16-bit
// divisor could not hold (a sum with a component of -32768).
inline uint16_t Intensity(int16_t nz, uint16_t len) {
  if (len == 0) len = 1;  // a vertex without faces: intensity 0
  const uint32_t magnitude =
      nz < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(nz)) : static_cast<uint32_t>(nz);
  return static_cast<uint16_t>((magnitude << 6) / len);
}

inline uint32_t SquaredLength(const ViewVertex& v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v.NormalZ) * v.NormalZ) +
         static_cast<uint32_t>(static_cast<int32_t>(v.NormalY) * v.NormalY) +
         static_cast<uint32_t>(static_cast<int32_t>(v.NormalX) * v.NormalX);
}
