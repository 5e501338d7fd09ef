// PNG encoding by stb_image_write (Debian's libstb-dev), compiled into this
// file: the same code in every build, the WebAssembly one too, so the bytes
// depend on the pixels only.
#include "host/png_writer.h"

#include <stdio.h>
#include <string.h>

#include <cerrno>
#include <new>

#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace image {
namespace {

// Every row unfiltered (type None), set once before any encoding. The
// frames' colours come from a palette, so their pixels repeat whole, which
// deflate's matches take better than the differences the other filters
// leave (the library's choice per row made the bundled model's frames a
// tenth larger).
const bool kRowsUnfiltered = (stbi_write_force_png_filter = 0) == 0;

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgb) {
  std::vector<uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  // It fails only when its buffers cannot be allocated.
  if (!stbi_write_png_to_func(append, &png, width, height, 3, rgb, width * 3))
    throw std::bad_alloc();
  return png;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error) {
  const std::vector<uint8_t> png = EncodePng(width, height, rgb);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  // A full disk often shows only when the buffered tail is flushed.
  written = fclose(file) == 0 && written;
  if (!written) *error = "cannot write " + path + ": " + strerror(errno);
  return written;
}

}  // namespace image
