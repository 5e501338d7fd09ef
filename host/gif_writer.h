// Animated GIF encoding of timestamped RGB24 frames through giflib. Frames
// keep their exact colours (a paletted display never shows more than 256),
// and their delays follow the times at which they were shown.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct GifFileType;

namespace image {

// GIF delays count whole centiseconds. Rounding each frame's own duration
// would drift (a 70 Hz display would become 100 Hz at delay 1 or 50 Hz at
// delay 2); rounding the moments instead makes the sum of delays track the
// true elapsed time to within half a centisecond.
uint16_t DelayCentiseconds(uint64_t origin_ns, uint64_t start_ns, uint64_t end_ns);

class GifWriter {
 public:
  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Creates the file now, so that an unwritable path fails before any work.
  bool Open(const std::string& path, int width, int height, std::string* error);
  // Adds a frame shown from shown_at_ns on. It is written once the next
  // frame (or Close) says how long it stayed.
  bool AddFrame(const uint8_t* rgb, uint64_t shown_at_ns, std::string* error);
  // Writes the last frame, lasting as long as the one before it, and ends
  // the file. Safe to call when Open failed.
  bool Close(std::string* error);

 private:
  bool WriteHeld(uint64_t end_ns, std::string* error);
  bool Fail(const char* what, int gif_error, std::string* error);

  GifFileType* gif_ = nullptr;
  std::string path_;
  int width_ = 0;
  int height_ = 0;
  bool screen_written_ = false;
  std::vector<uint32_t> global_colours_;  // the first frame's, sorted
  std::vector<uint8_t> held_rgb_;
  bool holding_ = false;
  uint64_t held_at_ns_ = 0;
  uint64_t origin_ns_ = 0;
  uint64_t last_period_ns_ = 0;
};

}  // namespace image
