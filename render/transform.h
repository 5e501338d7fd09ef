// Rotation of the model vertices and their perspective projection.
#pragma once
#include <stdint.h>

#include "driver/scene.h"
#include "render/tables.h"

// The frame's sines and cosines from the sine table; then the angles step
// (+4, -3, +2 of 512), which brings all three back to their start together
// after 512 frames. Both forms of the transform share it.
inline void AdvanceAngles() {
  SinXY = SineTable[AngleXY];
  CosXY = SineTable[AngleXY + 128];
  SinYZ = SineTable[AngleYZ];
  CosYZ = SineTable[AngleYZ + 128];
  SinXZ = SineTable[AngleXZ];
  CosXZ = SineTable[AngleXZ + 128];
  AngleXY = static_cast<uint16_t>((AngleXY + 4) & 511);
  AngleYZ = static_cast<uint16_t>((AngleYZ - 3) & 511);
  AngleXZ = static_cast<uint16_t>((AngleXZ + 2) & 511);
}

// Every model vertex rotated, projected and written to its view vertex,
// with its normal sums and intensity cleared.
void TransformVertices();
