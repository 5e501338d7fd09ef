// Vertex normals summed from the projected faces, and each vertex's
// intensity: how closely its normal lines up with the depth axis, 0 to 64;
// portable form. The DOS build links render/i386/shading.cpp in its place.
#include "render/shading.h"

#include "driver/scene.h"

namespace {

// One step of the root: settles the root bit of value bit using the two
// argument bits below it.
// Whether t fits is close to a coin toss: a pipelined CPU does better with a
// mask of all ones or all zeros than with a branch it mispredicts half the
// time.
inline __attribute__((always_inline)) void RootStep(uint32_t& rem, uint32_t& root, uint32_t bit) {
  const uint32_t t = root + bit;
  root >>= 1;
  const uint32_t fits = 0u - static_cast<uint32_t>(t <= rem);
  rem -= t & fits;
  root |= bit & fits;
}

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

}  // namespace

// The corners are taken as (ScreenY, ScreenX, ViewZ), so the normal mixes
// pixels with depth units; only its direction relative to depth matters.
// Only the low 16 bits of each product reach the sums, so the cross product
// is taken in wrapping 16-bit words, in the words of the normal sums. Every
// other word multiplies the same two values in both products and comes out 0.
void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c) {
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

void AccumulateFaceNormals() {
  const uint16_t faces = FaceCount;
  for (uint16_t i = 0; i < faces; ++i)
    AccumulateFaceNormal(Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
}

namespace {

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

}  // namespace

// Blocks of eight vertices in the vector lanes, the rest one by one.
void ComputeIntensities() {
  const uint16_t count = VertexCount;
  uint16_t i = 0;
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
  for (; i < count; ++i) {
    ViewVertex& v = ViewVertices[i];
    v.Intensity = static_cast<int16_t>(Intensity(v.NormalZ, IntSqrt(SquaredLength(v))));
  }
}

void IntSqrtBlock(const uint32_t (&squares)[INT_SQRT_BLOCK], uint16_t (&roots)[INT_SQRT_BLOCK]) {
  Lanes x[GROUPS];
  for (int j = 0; j < INT_SQRT_BLOCK; ++j) x[j / LANES][j % LANES] = squares[j];
  RootLanes(x);
  for (int j = 0; j < INT_SQRT_BLOCK; ++j)
    roots[j] = static_cast<uint16_t>(x[j / LANES][j % LANES]);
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
