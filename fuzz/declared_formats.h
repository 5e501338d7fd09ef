// The extensions the declared-size fuzz target gives its inputs, chosen by
// their first byte; the seeds are made with the same table.
#pragma once
#include <stddef.h>

namespace fuzz {

const char* const kDeclaredFormats[] = {"ply", "stl", "obj", "3ds", "glb", "gltf"};
const size_t kDeclaredFormatCount = sizeof kDeclaredFormats / sizeof kDeclaredFormats[0];

}  // namespace fuzz
