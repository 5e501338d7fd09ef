// Depth keys of the faces, by which render/sort.cpp puts them back to front.
#include "render/depth.h"

#include "driver/scene.h"

// Not the mean: the third corner weighs one half, the first two a quarter
// each, and each halving rounds toward minus infinity.
void ComputeFaceDepths() {
  const uint16_t count = FaceCount;
  for (uint16_t f = 0; f < count; ++f) {
    FaceRecord& face = Faces[f];
    const int16_t z1 = ViewVertices[face.Vertex1].ViewZ;
    const int16_t z2 = ViewVertices[face.Vertex2].ViewZ;
    const int16_t z3 = ViewVertices[face.Vertex3].ViewZ;
    int16_t k = static_cast<int16_t>(static_cast<int16_t>(z1 + z2) >> 1);
    k = static_cast<int16_t>(static_cast<int16_t>(k + z3) >> 1);
    face.DepthKey = k;
  }
}
