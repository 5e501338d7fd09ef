// Vertex normals summed from the projected faces, and each vertex's
// intensity: how closely its normal lines up with the depth axis, 0 to 64.
#include "render/shading.h"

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
namespace {

inline int16_t Sub(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

// Only the low 16 bits of a face component reach the sums, which wrap.
inline void AddNormal(ViewVertex& v, int32_t ny, int32_t nx, int32_t nz) {
  v.NormalY = static_cast<int16_t>(v.NormalY + static_cast<int16_t>(ny));
  v.NormalX = static_cast<int16_t>(v.NormalX + static_cast<int16_t>(nx));
  v.NormalZ = static_cast<int16_t>(v.NormalZ + static_cast<int16_t>(nz));
}

}  // namespace

void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c) {
  ViewVertex& va = ViewVertices[a];
  ViewVertex& vb = ViewVertices[b];
  ViewVertex& vc = ViewVertices[c];
  const int16_t uy = Sub(vb.ScreenY, va.ScreenY), ux = Sub(vb.ScreenX, va.ScreenX),
                uz = Sub(vb.ViewZ, va.ViewZ);
  const int16_t vy = Sub(vc.ScreenY, va.ScreenY), vx = Sub(vc.ScreenX, va.ScreenX),
                vz = Sub(vc.ViewZ, va.ViewZ);
  const int32_t ny = static_cast<int32_t>(ux) * vz - static_cast<int32_t>(uz) * vx;
  const int32_t nx = static_cast<int32_t>(uz) * vy - static_cast<int32_t>(uy) * vz;
  const int32_t nz = static_cast<int32_t>(uy) * vx - static_cast<int32_t>(ux) * vy;
  AddNormal(va, ny, nx, nz);
  AddNormal(vb, ny, nx, nz);
  AddNormal(vc, ny, nx, nz);
}
#endif

// The length is at least |NormalZ|, so the quotient is 0 to 64. Dividing
// unsigned keeps that true for lengths of 32768 and more, which a signed
// 16-bit divisor could not hold (a sum with a component of -32768).
void ComputeIntensities() {
  const uint16_t count = VertexCount;
  for (uint16_t i = 0; i < count; ++i) {
    ViewVertex& v = ViewVertices[i];
    const uint32_t s = static_cast<uint32_t>(static_cast<int32_t>(v.NormalZ) * v.NormalZ) +
                       static_cast<uint32_t>(static_cast<int32_t>(v.NormalY) * v.NormalY) +
                       static_cast<uint32_t>(static_cast<int32_t>(v.NormalX) * v.NormalX);
    uint16_t len = IntSqrt(s);
    if (len == 0) len = 1;  // a vertex without faces: intensity 0
    const uint32_t magnitude = v.NormalZ < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(v.NormalZ))
                                             : static_cast<uint32_t>(v.NormalZ);
    v.Intensity = static_cast<int16_t>((magnitude << 6) / len);
  }
}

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
