// The 386 loops of the DOS build that address memory in 32 bits, run in a
// native 32-bit program against the reference: the intensities, with the
// root's rare paths (no faces, squares below 64) and the largest normals,
// and the transform, with coordinates beyond the loader's bound where d
// wraps to 0. The DOSBox screenshot tests see only what a model reaches.
#include <stdio.h>
#include <string.h>

#include <random>

#include "driver/scene.h"
#include "render/shading.h"
#include "render/transform.h"

// The reference transform, render/transform.cpp built under this name.
void ReferenceTransformVertices();

namespace {

int failures = 0;

void Check(bool ok, const char* what, int n) {
  if (!ok && failures++ < 10) printf("FAIL: %s (%d)\n", what, n);
}

uint32_t ExactRoot(uint32_t x) {
  uint64_t r = 0;
  for (uint64_t bit = 1u << 15; bit != 0; bit >>= 1)
    if ((r + bit) * (r + bit) <= x) r += bit;
  return static_cast<uint32_t>(r);
}

// Normals of every kind: listed ones first, then random ones at random
// scales, so that all of the root's paths and the signs of nz are taken.
void CheckIntensities() {
  const int16_t listed[][3] = {{0, 0, 0},
                               {0, 0, 1},
                               {0, 0, -1},
                               {1, -1, 1},
                               {0, 3, -7},
                               {4, 4, -4},
                               {0, 0, 8},
                               {-32768, -32768, -32768},
                               {32767, 32767, 32767},
                               {0, 0, -32768},
                               {181, -181, 0}};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    VertexCount = static_cast<uint16_t>(1 + random() % (ARRAY_MAXCOORDS + 1));
    for (uint16_t i = 0; i < VertexCount; ++i) {
      int16_t n[3];
      for (int16_t& c : n)
        c = static_cast<int16_t>(static_cast<int32_t>(random()) >> (16 + random() % 16));
      if (round == 0 && i < sizeof listed / sizeof listed[0]) memcpy(n, listed[i], sizeof n);
      ViewVertices[i].NormalY = n[0];
      ViewVertices[i].NormalX = n[1];
      ViewVertices[i].NormalZ = n[2];
      ViewVertices[i].Intensity = -1;
    }
    ComputeIntensities();
    for (uint16_t i = 0; i < VertexCount; ++i) {
      const ViewVertex& v = ViewVertices[i];
      const int32_t want = static_cast<int16_t>(
          Intensity(v.NormalZ, static_cast<uint16_t>(ExactRoot(SquaredLength(v)))));
      Check(v.Intensity == want, "intensity", i);
    }
  }
}

void CheckTransform() {
  std::mt19937 random(3);
  int16_t* const tables[] = {&CosXY, &SinXY, &CosYZ, &SinYZ, &CosXZ, &SinXZ};
  static ViewVertex want[ARRAY_MAXCOORDS + 1];
  for (int round = 0; round < 2000; ++round) {
    for (int16_t* t : tables)
      *t = static_cast<int16_t>(static_cast<int32_t>(random() % 65535) - 32767);
    VertexCount = static_cast<uint16_t>(1 + random() % (ARRAY_MAXCOORDS + 1));
    for (uint16_t i = 0; i < VertexCount; ++i) {
      const int shift = static_cast<int>(random() % 3) * 4;  // within the bound and far beyond
      ModelVertex& m = ModelVertices[i];
      m.X = static_cast<int16_t>(static_cast<int32_t>(random()) >> (16 + shift));
      m.Y = static_cast<int16_t>(static_cast<int32_t>(random()) >> (16 + shift));
      m.Z = static_cast<int16_t>(static_cast<int32_t>(random()) >> (16 + shift));
    }
    if (round == 0) {  // no rotation: z2 = -800 gives d = 0
      for (int16_t* t : tables) *t = (t == &CosXY || t == &CosYZ || t == &CosXZ) ? 32767 : 0;
      ModelVertices[0] = ModelVertex{5, -7, -800};
    }
    memset(ViewVertices, 0x5a, sizeof ViewVertices);
    ReferenceTransformVertices();
    memcpy(want, ViewVertices, sizeof want);
    memset(ViewVertices, 0xa5, sizeof ViewVertices);
    TransformVertices();
    Check(memcmp(want, ViewVertices, VertexCount * sizeof(ViewVertex)) == 0, "transform", round);
    if (round == 0) Check(want[0].ViewZ == 1 - 800, "d wraps to 0", 0);
  }
}

}  // namespace

int main() {
  CheckIntensities();
  CheckTransform();
  if (failures == 0) printf("the 386 intensities and transform equal the reference\n");
  return failures == 0 ? 0 : 1;
}
