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

// A column's crossings in the order the fill takes them: the top row and the
// bottom one, each stored whole with its 16.16 fraction in the word below it,
// then their shades as the high bytes of words whose low bytes the fill
// empties each frame, so that a load gives a shade already in 8.8.
struct Crossings {
  int16_t Fraction;
  int16_t TopRow;
  int16_t BottomRow;
  uint16_t TopShade;
  uint16_t BottomShade;
};

// A face waiting in the fill's batch: its first column's plane, its count
// of columns plus 3 (less a plane's place k among them and shifted right by
// 2, the count of its columns in that plane), where its crossings begin, as
// a byte offset into Batch::Columns, and its first column's byte in the
// page plus the fill's bias.
struct BatchFace {
  uint16_t FirstPlane;
  uint16_t ColumnsPlus3;
  uint16_t Begin;
  uint16_t FirstByte;
};

// Faces whose crossings are taken before any of them is filled, so that
// one map-mask write serves a plane of all of them.
const uint16_t BATCH_COLUMNS = 428;
const uint16_t BATCH_FACES = 64;
struct Batch {
  Crossings Columns[BATCH_COLUMNS];
  BatchFace Faces[BATCH_FACES];
};

union FrameScratch {
  PendingRange Pending[ARRAY_MAXFACES];
  Batch Fill;
};
static_assert(sizeof(Batch) <= sizeof(PendingRange) * ARRAY_MAXFACES,
              "the batch fits in the sort's bytes");
extern FrameScratch Scratch;  // defined beside the face loop, render/i386/raster.cpp
