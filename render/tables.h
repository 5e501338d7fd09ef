// Lookup tables built once at start-up: the sine table and the green ramp.
#pragma once
#include <stdint.h>

// Entry i is 32767 * sin(i * pi / 256); entries 512 to 639 repeat 0 to 127 so
// that the cosine of angle a is entry a + 128.
extern int16_t SineTable[640];

void BuildSineTable();
// Blanks the screen, clears video memory, builds the sine table, sets the
// start angles, loads the palette ramp and turns the screen back on.
void InitShading();
