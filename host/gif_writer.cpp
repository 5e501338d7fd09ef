// Animated GIF encoding through giflib: one global colour table taken from
// the first frame, a local table only for frames whose colours differ, and
// an endless loop so the clip plays like the running program.
#include "host/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "pc/screen.h"

namespace image {
namespace {

// A lone frame has no neighbour to time it by; give it one mode 13h frame.
const uint64_t kLoneFramePeriodNs = pc::FRAME_PERIOD_NS;

uint32_t PackRgb(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// Indices of every pixel in colours (sorted); false if a colour is absent.
bool IndexPixels(const uint8_t* rgb, size_t pixels, const std::vector<uint32_t>& colours,
                 std::vector<uint8_t>* indices) {
  indices->resize(pixels);
  uint32_t last_colour = 0xFFFFFFFF;
  uint8_t last_index = 0;
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t colour = PackRgb(rgb + i * 3);
    if (colour != last_colour) {
      auto at = std::lower_bound(colours.begin(), colours.end(), colour);
      if (at == colours.end() || *at != colour) return false;
      last_colour = colour;
      last_index = static_cast<uint8_t>(at - colours.begin());
    }
    (*indices)[i] = last_index;
  }
  return true;
}

std::vector<uint32_t> DistinctColours(const uint8_t* rgb, size_t pixels) {
  std::vector<uint32_t> colours(pixels);
  for (size_t i = 0; i < pixels; ++i) colours[i] = PackRgb(rgb + i * 3);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

// giflib wants a power-of-two table of at least two entries; the padding
// is never referenced.
ColorMapObject* MakeColourMap(const std::vector<uint32_t>& colours) {
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  if (map == nullptr) return nullptr;
  for (int i = 0; i < size; ++i) {
    uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0;
    map->Colors[i].Red = static_cast<GifByteType>(c >> 16);
    map->Colors[i].Green = static_cast<GifByteType>(c >> 8);
    map->Colors[i].Blue = static_cast<GifByteType>(c);
  }
  return map;
}

uint64_t RoundToCentiseconds(uint64_t ns) { return (ns + 5000000) / 10000000; }

}  // namespace

uint16_t DelayCentiseconds(uint64_t origin_ns, uint64_t start_ns, uint64_t end_ns) {
  uint64_t delay =
      RoundToCentiseconds(end_ns - origin_ns) - RoundToCentiseconds(start_ns - origin_ns);
  return static_cast<uint16_t>(std::min<uint64_t>(delay, 65535));
}

GifWriter::~GifWriter() {
  if (gif_ != nullptr) {
    int ignored;
    EGifCloseFile(gif_, &ignored);
  }
}

bool GifWriter::Fail(const char* what, int gif_error, std::string* error) {
  const char* reason = GifErrorString(gif_error);
  *error = std::string("cannot ") + what + " " + path_ + ": " +
           (reason != nullptr ? reason : "unknown giflib error");
  return false;
}

bool GifWriter::Open(const std::string& path, int width, int height, std::string* error) {
  path_ = path;
  width_ = width;
  height_ = height;
  // giflib would create the file readable by its owner only; open it here so
  // that it gets the usual permissions under the umask.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  int gif_error = 0;
  gif_ = EGifOpenFileHandle(fd, &gif_error);
  if (gif_ == nullptr) {
    close(fd);
    return Fail("write", gif_error, error);
  }
  // Delays and the loop extension are GIF89a features.
  EGifSetGifVersion(gif_, true);
  return true;
}

bool GifWriter::AddFrame(const uint8_t* rgb, uint64_t shown_at_ns, std::string* error) {
  uint64_t start_ns = shown_at_ns;
  if (holding_) {
    // A clock that did not move would give a zero delay, which viewers
    // stretch arbitrarily; keep the previous period instead.
    uint64_t end_ns = shown_at_ns;
    if (end_ns <= held_at_ns_) {
      end_ns = held_at_ns_ + (last_period_ns_ != 0 ? last_period_ns_ : kLoneFramePeriodNs);
    }
    last_period_ns_ = end_ns - held_at_ns_;
    if (!WriteHeld(end_ns, error)) return false;
    start_ns = end_ns;
  } else {
    origin_ns_ = shown_at_ns;
  }
  held_rgb_.assign(rgb, rgb + static_cast<size_t>(width_) * height_ * 3);
  held_at_ns_ = start_ns;
  holding_ = true;
  return true;
}

bool GifWriter::WriteHeld(uint64_t end_ns, std::string* error) {
  const size_t pixels = static_cast<size_t>(width_) * height_;
  const uint8_t* rgb = held_rgb_.data();
  if (!screen_written_) {
    global_colours_ = DistinctColours(rgb, pixels);
    if (global_colours_.size() > 256) {
      *error = "cannot write " + path_ + ": a frame has more than 256 colours";
      return false;
    }
    ColorMapObject* map = MakeColourMap(global_colours_);
    int result = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
    GifFreeMapObject(map);
    if (result != GIF_OK) return Fail("write", gif_->Error, error);
    // NETSCAPE2.0 application block: loop count 0, play forever.
    static const GifByteType kLoop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
      return Fail("write", gif_->Error, error);
    }
    screen_written_ = true;
  }

  std::vector<uint8_t> indices;
  ColorMapObject* local_map = nullptr;
  if (!IndexPixels(rgb, pixels, global_colours_, &indices)) {
    std::vector<uint32_t> colours = DistinctColours(rgb, pixels);
    if (colours.size() > 256) {
      *error = "cannot write " + path_ + ": a frame has more than 256 colours";
      return false;
    }
    IndexPixels(rgb, pixels, colours, &indices);
    local_map = MakeColourMap(colours);
  }

  GraphicsControlBlock control;
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = DelayCentiseconds(origin_ns_, held_at_ns_, end_ns);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif_, 0, 0, width_, height_, false, local_map) == GIF_OK;
  GifFreeMapObject(local_map);
  for (int y = 0; ok && y < height_; ++y) {
    ok = EGifPutLine(gif_, indices.data() + static_cast<size_t>(y) * width_, width_) == GIF_OK;
  }
  if (!ok) return Fail("write", gif_->Error, error);
  return true;
}

bool GifWriter::Close(std::string* error) {
  if (gif_ == nullptr) return true;
  bool ok = true;
  if (holding_) {
    uint64_t period = last_period_ns_ != 0 ? last_period_ns_ : kLoneFramePeriodNs;
    ok = WriteHeld(held_at_ns_ + period, error);
    holding_ = false;
  } else if (!screen_written_) {
    // No frame at all (the program ended before showing one): still a
    // well-formed, empty GIF.
    ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, nullptr) == GIF_OK;
    if (!ok) Fail("write", gif_->Error, error);
  }
  int gif_error = 0;
  int closed = EGifCloseFile(gif_, &gif_error);
  gif_ = nullptr;
  if (ok && closed != GIF_OK) return Fail("write", gif_error, error);
  return ok;
}

}  // namespace image
