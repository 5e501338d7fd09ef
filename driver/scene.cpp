// Storage of the scene store; every field starts at 0.
#include "driver/scene.h"

FaceRecord Faces[ARRAY_MAXFACES + 1];
ModelVertex ModelVertices[ARRAY_MAXCOORDS + 1];
ViewVertex ViewVertices[ARRAY_MAXCOORDS + 1];
uint16_t FaceCount;
uint16_t VertexCount;

uint16_t AngleXY, AngleYZ, AngleXZ;
int16_t CosXY, SinXY, CosYZ, SinYZ, CosXZ, SinXZ;
