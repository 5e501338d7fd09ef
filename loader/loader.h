// The 3DS loader: walks the chunk tree of a model file and appends the
// triangle meshes of the selected objects to the scene store.
#pragma once
#include <stdint.h>

#include "driver/scene.h"

const int OBJECT_FILTER_ENTRIES = 10;
// Entries 1 to 10 are [0] to [9]; zero-terminated strings of up to 255
// characters. The first empty entry ends the list; "*" selects every object.
extern char ObjectNameFilter[OBJECT_FILTER_ENTRIES][256];

void LoaderInit();

// Returns true when the file was opened and both counts are non-zero after
// the walk. Ends the program itself (exit code 0, one line on standard
// output) when the file does not fit, ends too early or names a missing
// vertex. When it returns false it has already written the one line that
// says why (cannot open, not a 3DS file, no triangle mesh), naming the file
// as opened, so the caller only has to end quietly.
bool LoadModel(const char* fileName, float divisor, FaceRecord* faces, uint16_t maxFace,
               ModelVertex* vertices, uint16_t maxVertex, uint16_t& faceCount,
               uint16_t& vertexCount);
