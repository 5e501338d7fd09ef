// PNGs read back with libpng, a decoder apart from the host's own encoder,
// as 8-bit RGB: how the tests look at the pictures the programs write.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace support {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height pixels of three bytes, row by row
};

// The picture in a PNG's bytes; an empty image when libpng finds fault.
Image DecodePng(const std::vector<uint8_t>& png);
// The picture in a PNG file; an empty image when it cannot be read.
Image ReadPng(const std::string& path);

}  // namespace support
