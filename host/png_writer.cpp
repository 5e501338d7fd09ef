// PNG encoding of RGB24 frames through libpng. libpng reports failures by
// longjmp, so nothing with a destructor lives across the setjmp.
#include "host/png_writer.h"

#include <png.h>
#include <stdio.h>
#include <string.h>

#include <cerrno>

namespace image {
namespace {

struct PngErrorState {
  char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Kept apart from WritePng so that no C++ object is in scope of the setjmp.
bool Encode(FILE* file, int width, int height, const uint8_t* rgb,
            PngErrorState* state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state,
                                            OnPngError, OnPngWarning);
  if (png == nullptr) {
    snprintf(state->message, sizeof state->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height,
              const uint8_t* rgb, std::string* error) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  PngErrorState state;
  state.message[0] = '\0';
  bool encoded = Encode(file, width, height, rgb, &state);
  // A full disk often shows only when the buffered tail is flushed.
  bool closed = fclose(file) == 0;
  if (!encoded) {
    *error = "cannot encode " + path + ": " + state.message;
    return false;
  }
  if (!closed) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace image
