// Storage that two stages of a frame use one after the other, never at
// once: the face sort's pending ranges, then the face fill's crossings. In
// one 64 KB segment with the program's tables, the bytes count.
#pragma once
#include <stdint.h>

#include "driver/scene.h"
#include "hw/hw.h"

// Right parts waiting while a left part is sorted, as in the reference.
struct PendingRange {
  int16_t First;
  int16_t Last;
};

// A column's two crossings: the long edge's row and the short edge's, each
// stored with its 16.16 fraction in the word below it, then their shades as
// the high bytes of words whose low bytes the fill empties each frame, so
// that a load gives a shade already in 8.8.
struct Crossings {
  int16_t LongFraction;
  int16_t LongRow;
  int16_t ShortRow;
  uint16_t LongShade;
  uint16_t ShortShade;
  uint16_t Unused;
};

union FrameScratch {
  PendingRange Pending[ARRAY_MAXFACES];
  Crossings Columns[SCREEN_COLUMNS];
};
extern FrameScratch Scratch;  // defined beside the face loop, render/i386/raster.cpp
