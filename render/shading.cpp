// Vertex normals summed from the projected faces, and each vertex's
// intensity: how closely its normal lines up with the depth axis, 0 to 64.
#include "render/shading.h"

#include <stddef.h>

#include "driver/scene.h"

namespace {

// One step of the root: settles the root bit of value bit using the two
// argument bits below it.
// Whether t fits is close to a coin toss. A pipelined CPU does better with a
// mask of all ones or all zeros than with a branch it mispredicts half the
// time; the 386 pays for every instruction and mispredicts nothing.
inline __attribute__((always_inline)) void RootStep(uint32_t& rem, uint32_t& root, uint32_t bit) {
  const uint32_t t = root + bit;
  root >>= 1;
#if defined(__i386__)
  if (t <= rem) {
    rem -= t;
    root |= bit;
  }
#else
  const uint32_t fits = 0u - static_cast<uint32_t>(t <= rem);
  rem -= t & fits;
  root |= bit & fits;
#endif
}

}  // namespace

// The corners are taken as (ScreenY, ScreenX, ViewZ), so the normal mixes
// pixels with depth units; only its direction relative to depth matters. The
// other builds inline a form in 16-bit vector lanes (see the header).
#if defined(__i386__)
// In 386 assembly: the six corner differences, then the three components
// by 16-bit multiplications, whose low words are all that reaches the
// wrapping sums, each finished as soon as its inputs allow so that six
// registers suffice.
void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c) {
  ViewVertex* va = &ViewVertices[a];
  ViewVertex* vb = &ViewVertices[b];
  ViewVertex* vc = &ViewVertices[c];
  ViewVertex* const third = vc;  // BX serves as a scratch register
  int16_t vy, vx, vz, ny;
  static_assert(offsetof(ViewVertex, NormalY) == 6 && offsetof(ViewVertex, NormalZ) == 10,
                "vertex layout");
  asm volatile(
      "movw (%%ebx), %%ax\n\t"
      "subw (%%esi), %%ax\n\t"
      "movw %%ax, %[vy]\n\t"
      "movw 2(%%ebx), %%ax\n\t"
      "subw 2(%%esi), %%ax\n\t"
      "movw %%ax, %[vx]\n\t"
      "movw 4(%%ebx), %%ax\n\t"
      "subw 4(%%esi), %%ax\n\t"
      "movw %%ax, %[vz]\n\t"
      "movw (%%edi), %%ax\n\t"  // AX uy, CX ux, DX uz
      "subw (%%esi), %%ax\n\t"
      "movw 2(%%edi), %%cx\n\t"
      "subw 2(%%esi), %%cx\n\t"
      "movw 4(%%edi), %%dx\n\t"
      "subw 4(%%esi), %%dx\n\t"
      "movw %%cx, %%bx\n\t"  // ny = ux * vz - uz * vx
      "imulw %[vz], %%bx\n\t"
      "movw %%bx, %[ny]\n\t"
      "movw %%dx, %%bx\n\t"
      "imulw %[vx], %%bx\n\t"
      "subw %%bx, %[ny]\n\t"
      "imulw %[vy], %%dx\n\t"  // nx = uz * vy - uy * vz, in DX
      "movw %%ax, %%bx\n\t"
      "imulw %[vz], %%bx\n\t"
      "subw %%bx, %%dx\n\t"
      "imulw %[vx], %%ax\n\t"  // nz = uy * vx - ux * vy, in AX
      "imulw %[vy], %%cx\n\t"
      "subw %%cx, %%ax\n\t"
      "movw %[ny], %%cx\n\t"
      "addw %%cx, 6(%%esi)\n\t"
      "addw %%dx, 8(%%esi)\n\t"
      "addw %%ax, 10(%%esi)\n\t"
      "addw %%cx, 6(%%edi)\n\t"
      "addw %%dx, 8(%%edi)\n\t"
      "addw %%ax, 10(%%edi)\n\t"
      "movl %[c], %%ebx\n\t"
      "addw %%cx, 6(%%ebx)\n\t"
      "addw %%dx, 8(%%ebx)\n\t"
      "addw %%ax, 10(%%ebx)"
      : [vy] "=&m"(vy), [vx] "=&m"(vx), [vz] "=&m"(vz), [ny] "=&m"(ny), "+b"(vc)
      : "S"(va), "D"(vb), [c] "m"(third)
      : "eax", "ecx", "edx", "memory", "cc");
}
#endif

namespace {

uint16_t Intensity(int16_t nz, uint16_t len) {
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

#if !defined(__i386__)
// Four vertices' roots at once, in the vector unit's 32-bit lanes.
typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef int32_t SignedLanes __attribute__((vector_size(16)));
const int LANES = 4;

inline Lanes Above(Lanes a, Lanes b) {
  return reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(a) >
                                 reinterpret_cast<SignedLanes>(b));
}

// The lanes compare signed. The first two steps see the whole 32-bit
// remainder, so it is offset by 2^31 there; afterwards it is below 7 * 2^28
// and is kept one above its value, which makes "t fits" a plain comparison.
const uint32_t BIAS = 0x80000000u;

inline __attribute__((always_inline)) void BiasedRootStep(Lanes& rem, Lanes& root, uint32_t bit) {
  const Lanes t = root + bit;
  const Lanes fits = Above(rem, root + (bit + BIAS - 1));
  root >>= 1;
  rem -= t & fits;
  root |= bit & fits;
}

inline __attribute__((always_inline)) void RootStep(Lanes& rem_plus_one, Lanes& root,
                                                    uint32_t bit) {
  const Lanes t = root + bit;
  const Lanes fits = Above(rem_plus_one, t);
  root >>= 1;
  rem_plus_one -= t & fits;
  root |= bit & fits;
}

const int GROUPS = INT_SQRT_BLOCK / LANES;

// Replaces each lane's square by its root. Two chains of steps hide each
// other's latency.
inline __attribute__((always_inline)) void RootLanes(Lanes (&x)[GROUPS]) {
  Lanes rem[GROUPS], root[GROUPS];
  for (int g = 0; g < GROUPS; ++g) {
    rem[g] = x[g] ^ BIAS;
    root[g] = Lanes{};
  }
  for (int k = 30; k >= 28; k -= 2)
    for (int g = 0; g < GROUPS; ++g) BiasedRootStep(rem[g], root[g], 1u << k);
  for (int g = 0; g < GROUPS; ++g) rem[g] = (rem[g] ^ BIAS) + 1;
  for (int k = 26; k >= 0; k -= 2)
    for (int g = 0; g < GROUPS; ++g) RootStep(rem[g], root[g], 1u << k);
  for (int g = 0; g < GROUPS; ++g) x[g] = root[g];
}
#endif

}  // namespace

// The length is at least |NormalZ|, so the quotient is 0 to 64. Dividing
// unsigned keeps that true for lengths of 32768 and more, which a signed
// 16-bit divisor could not hold (a sum with a component of -32768).
void ComputeIntensities() {
  const uint16_t count = VertexCount;
  uint16_t i = 0;
#if !defined(__i386__)
  for (; i + INT_SQRT_BLOCK <= count; i += INT_SQRT_BLOCK) {
    ViewVertex* v = &ViewVertices[i];
    Lanes s[GROUPS];
    for (int g = 0; g < GROUPS; ++g) {
      const ViewVertex* w = v + g * LANES;
      s[g] =
          Lanes{SquaredLength(w[0]), SquaredLength(w[1]), SquaredLength(w[2]), SquaredLength(w[3])};
    }
    RootLanes(s);
    for (int j = 0; j < INT_SQRT_BLOCK; ++j)
      v[j].Intensity = static_cast<int16_t>(
          Intensity(v[j].NormalZ, static_cast<uint16_t>(s[j / LANES][j % LANES])));
  }
#endif
  for (; i < count; ++i) {
    ViewVertex& v = ViewVertices[i];
    v.Intensity = static_cast<int16_t>(Intensity(v.NormalZ, IntSqrt(SquaredLength(v))));
  }
}

#if !defined(__i386__)
void IntSqrtBlock(const uint32_t (&squares)[INT_SQRT_BLOCK], uint16_t (&roots)[INT_SQRT_BLOCK]) {
  Lanes x[GROUPS];
  for (int j = 0; j < INT_SQRT_BLOCK; ++j) x[j / LANES][j % LANES] = squares[j];
  RootLanes(x);
  for (int j = 0; j < INT_SQRT_BLOCK; ++j)
    roots[j] = static_cast<uint16_t>(x[j / LANES][j % LANES]);
}
#endif

// Bit by bit, highest root bit first; a fixed sequence of shifts, adds and
// compares with no multiplication, division or loop.
uint16_t IntSqrt(uint32_t x) {
  uint32_t rem = x, root = 0;
  RootStep(rem, root, 1UL << 30);
  RootStep(rem, root, 1UL << 28);
  RootStep(rem, root, 1UL << 26);
  RootStep(rem, root, 1UL << 24);
  RootStep(rem, root, 1UL << 22);
  RootStep(rem, root, 1UL << 20);
  RootStep(rem, root, 1UL << 18);
  RootStep(rem, root, 1UL << 16);
  RootStep(rem, root, 1UL << 14);
  RootStep(rem, root, 1UL << 12);
  RootStep(rem, root, 1UL << 10);
  RootStep(rem, root, 1UL << 8);
  RootStep(rem, root, 1UL << 6);
  RootStep(rem, root, 1UL << 4);
  RootStep(rem, root, 1UL << 2);
  RootStep(rem, root, 1UL << 0);
  return static_cast<uint16_t>(root);
}
