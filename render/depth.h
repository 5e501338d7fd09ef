// Face depth ordering: the faces' depth keys and their back-to-front order.
#pragma once
#include <stdint.h>

// Each face's key from the view depths of its corners.
void ComputeFaceDepths();
// Faces[first .. last] sorted in place by key, ascending.
void SortFaces(int16_t first, int16_t last);
