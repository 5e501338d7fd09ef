// The scene store: the mesh the loader fills once and the renderer works on
// every frame, with the rotation state. Plain static data, no operations.
#pragma once
#include <stdint.h>

const uint16_t ARRAY_MAXFACES = 1200;  // highest index of Faces
const uint16_t ARRAY_MAXCOORDS = 800;  // highest index of the vertex arrays
const float DIVFACTOR = 0.2f;          // file units per model unit
const int16_t COORDINATE_LIMIT = 400;  // largest stored coordinate magnitude

struct FaceRecord {
  int16_t DepthKey;
  uint16_t Vertex1;
  uint16_t Vertex2;
  uint16_t Vertex3;
};

struct ModelVertex {
  int16_t X;
  int16_t Y;
  int16_t Z;
};

struct ViewVertex {
  int16_t ScreenY;
  int16_t ScreenX;
  int16_t ViewZ;
  int16_t NormalY;
  int16_t NormalX;
  int16_t NormalZ;
  int32_t Intensity;
};

extern FaceRecord Faces[ARRAY_MAXFACES + 1];
extern ModelVertex ModelVertices[ARRAY_MAXCOORDS + 1];
extern ViewVertex ViewVertices[ARRAY_MAXCOORDS + 1];
extern uint16_t FaceCount;
extern uint16_t VertexCount;

// Angles in 1/512 of a turn; sines and cosines with 32767 standing for 1.0.
extern uint16_t AngleXY, AngleYZ, AngleXZ;
extern int16_t CosXY, SinXY, CosYZ, SinYZ, CosXZ, SinXZ;
