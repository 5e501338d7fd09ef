// The three rotation angles and their sines and cosines for the frame, from
// the sine table; shared by both forms of the transform.
#include "render/transform.h"

#include "driver/scene.h"
#include "render/tables.h"

// The frame uses the angles as they stand; the steps (+4, -3, +2 of 512)
// bring all three back to their start together after 512 frames.
void AdvanceAngles() {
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
