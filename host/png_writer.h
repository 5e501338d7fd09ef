// PNG encoding of RGB24 frames, for the recorder's frame dumps and the
// window's and the web page's screenshots. One library compiled in the same
// way into every build, the WebAssembly one too, so all give the same bytes
// for the same frame.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace image {

// The PNG file of width x height RGB24 pixels (rows top to bottom, no
// padding; both sizes at least 1). The bytes depend on the pixels only.
std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgb);

// Writes EncodePng's bytes to path. On failure returns false and says why
// in *error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error);

}  // namespace image
