// libpng's simplified API, which converts any PNG it reads to the format
// asked for, so a test compares plain RGB whatever the writer chose.
#include "tests/support/png.h"

#include <png.h>

#include "tests/support/folder.h"

namespace support {

Image DecodePng(const std::vector<uint8_t>& png) {
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, png.data(), png.size())) return {};
  info.format = PNG_FORMAT_RGB;
  Image image{static_cast<int>(info.width), static_cast<int>(info.height),
              std::vector<uint8_t>(PNG_IMAGE_SIZE(info))};
  if (!png_image_finish_read(&info, nullptr, image.rgb.data(), 0, nullptr)) return {};
  return image;
}

Image ReadPng(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace support
