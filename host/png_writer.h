// PNG encoding of RGB24 frames, for the recorder's frame dumps and the
// window's screenshots. A thin wrapper over libpng.
#pragma once
#include <stdint.h>

#include <string>

namespace image {

// Writes width x height RGB24 pixels (rows top to bottom, no padding) to
// path. On failure returns false and says why in *error.
bool WritePng(const std::string& path, int width, int height,
              const uint8_t* rgb, std::string* error);

}  // namespace image
