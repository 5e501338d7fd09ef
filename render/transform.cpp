// Per-frame rotation of the model vertices about three axes and their
// perspective projection onto the screen, in 16-bit fixed point; portable
// form. The DOS build links render/i386/transform.cpp in its place.
#include "render/transform.h"

#include "driver/scene.h"

namespace {

const int16_t EYE_DISTANCE = 800;
const int16_t CENTRE_ROW = 100;
const int16_t CENTRE_COLUMN = 160;

// Coordinate times table value over 32768, rounded down: with 32767 as full
// scale this shrinks positive values by one and leaves negative ones alone.
inline int16_t Mul(int16_t a, int16_t t) {
  return static_cast<int16_t>((static_cast<int32_t>(a) * t) >> 15);
}

inline int16_t Add(int16_t a, int16_t b) { return static_cast<int16_t>(a + b); }
inline int16_t Sub(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

// 32-bit by 16-bit signed division, truncating; the quotient fits 16 bits.
inline int16_t Project(int16_t v, int16_t d, int16_t centre) {
  return Add(static_cast<int16_t>((static_cast<int32_t>(v) * 256) / d), centre);
}

}  // namespace

void TransformVertices() {
  const int16_t cxy = CosXY, sxy = SinXY, cyz = CosYZ, syz = SinYZ, cxz = CosXZ, sxz = SinXZ;
  const uint16_t count = VertexCount;
  for (uint16_t i = 0; i < count; ++i) {
    const ModelVertex& m = ModelVertices[i];
    const int16_t x1 = Sub(Mul(m.X, cxy), Mul(m.Y, sxy));
    const int16_t y1 = Add(Mul(m.X, sxy), Mul(m.Y, cxy));
    const int16_t y2 = Sub(Mul(y1, cyz), Mul(m.Z, syz));
    const int16_t z1 = Add(Mul(y1, syz), Mul(m.Z, cyz));
    const int16_t x2 = Sub(Mul(x1, cxz), Mul(z1, sxz));
    const int16_t z2 = Add(Mul(x1, sxz), Mul(z1, cxz));
    int16_t d = Add(z2, EYE_DISTANCE);
    if (d == 0) d = 1;  // only coordinates beyond the loader's bound reach it
    ViewVertex& v = ViewVertices[i];
    v.ScreenY = Project(x2, d, CENTRE_ROW);
    v.ScreenX = Project(y2, d, CENTRE_COLUMN);
    v.ViewZ = Sub(d, EYE_DISTANCE);
    v.NormalY = 0;
    v.NormalX = 0;
    v.NormalZ = 0;
    v.Intensity = 0;
  }
}
