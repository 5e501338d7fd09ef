// Depth keys of the faces and their back-to-front order.
#pragma once
#include <stdint.h>

void ComputeFaceDepths();
void SortFaces(int16_t first, int16_t last);
