// Vertex normals from the projected faces, and vertex intensities 0 to 64.
#pragma once
#include <stdint.h>

void AccumulateFaceNormal(uint16_t a, uint16_t b, uint16_t c);
void ComputeIntensities();
uint16_t IntSqrt(uint32_t x);
