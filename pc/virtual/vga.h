// The VGA adapter: four 64 KB planes behind the sequencer's map mask and
// memory mode, the CRT controller's display start, the DAC, the input status
// register on mode 13h timing, and the scan-out of a 320x200 frame to RGB24.
#pragma once
#include <stdint.h>

#include "pc/ports.h"
#include "pc/virtual/clock.h"
#include "pc/virtual/machine.h"

namespace vpc {

// The scan-out stores a frame's bytes as little-endian words.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the scan-out needs a little-endian host");

// Mode 13h timing (pc/screen.h). Vertical retrace covers lines 412 and 413.
constexpr uint64_t kDotClockHz = pc::DOT_CLOCK_HZ;
constexpr uint64_t kDotsPerLine = pc::DOTS_PER_LINE;
constexpr uint64_t kLinesPerFrame = pc::LINES_PER_FRAME;
constexpr uint64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
constexpr uint64_t kRetraceStartLine = 412;
constexpr uint64_t kRetraceEndLine = 414;
constexpr uint64_t kVisibleDots = 640;
constexpr uint64_t kVisibleLines = 400;

class Vga {
 public:
  Vga();

  // BIOS INT 10h AH 00h: mode 13h or 3 register sets, default palette, and
  // (unless bit 7 of mode is set) cleared memory in mode 13h.
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return mode_; }

  uint8_t Read(uint16_t port, Nanos now);
  void Write(uint16_t port, uint8_t value);
  // The same for the sequencer's two ports (3C4h, 3C5h), which the
  // rasteriser writes once per column: the map mask without a call.
  void WriteSequencer(uint16_t port, uint8_t value) {
    if (port == pc::SEQUENCER_INDEX) {
      seq_index_ = value;
    } else if ((seq_index_ & 7) == pc::SEQ_MAP_MASK) {
      seq_[pc::SEQ_MAP_MASK] = value;
      SetMapMask(value);
    } else {
      Write(port, value);
    }
  }

  // CPU writes to segment A000h, through the memory mode and map mask.
  // The rasteriser's writes reach one plane.
  void WriteByte(uint16_t offset, uint8_t value) {
    if (one_plane_ >= 0) {
      planes_[one_plane_][offset] = value;
      return;
    }
    switch (write_path_) {
      case kPlanar:
        if (map_mask_ & 1) planes_[0][offset] = value;
        if (map_mask_ & 2) planes_[1][offset] = value;
        if (map_mask_ & 4) planes_[2][offset] = value;
        if (map_mask_ & 8) planes_[3][offset] = value;
        break;
      case kChain4:
        if (map_mask_ & (1 << (offset & 3))) planes_[offset & 3][offset & ~3u] = value;
        break;
      case kOddEven: {
        int plane = offset & 1;
        uint16_t at = offset & ~1u;
        if (map_mask_ & (1 << plane)) planes_[plane][at] = value;
        if (map_mask_ & (4 << plane)) planes_[plane + 2][at] = value;
        break;
      }
    }
  }
  // A run of the same writes: count words from offset up, the enabled
  // planes written in tight loops.
  void FillWords(uint16_t offset, uint16_t value, uint16_t count);
  uint8_t PlaneByte(int plane, uint16_t offset) const { return planes_[plane & 3][offset]; }
  // The plane itself, for host code that measures writes against it.
  uint8_t* PlaneData(int plane) { return planes_[plane & 3]; }

  // Time of the start of the next vertical retrace that has not been handled.
  Nanos NextRetrace() const {
    return TimeOfTick(next_retrace_frame_ * kDotsPerFrame + kRetraceStartLine * kDotsPerLine,
                      kDotClockHz);
  }
  // At the start of vertical retrace the CRTC takes the display start.
  void StartRetrace() {
    displayed_start_ = ProgrammedStart();
    ++next_retrace_frame_;
  }
  // Skips retraces that lie before t without handling them (used once, when
  // a machine starts at a time other than 0).
  void SkipRetracesBefore(Nanos t);

  uint16_t DisplayedStart() const { return displayed_start_; }
  uint16_t ProgrammedStart() const {
    return static_cast<uint16_t>(crtc_[pc::CRTC_START_HIGH] << 8 | crtc_[pc::CRTC_START_LOW]);
  }
  uint8_t Sequencer(uint8_t index) const { return seq_[index & 7]; }
  uint8_t Crtc(uint8_t index) const { return crtc_[index & 0x3F]; }
  const uint8_t* DacEntry(uint8_t index) const { return dac_[index]; }

  // Renders the 320x200 frame that starts at display start address start
  // into RGB24, addressed as the CRT controller's registers say. Black while
  // the screen is off or the mode is not 13h.
  void ScanOut(uint16_t start, uint8_t* rgb) const;
  // Why the setting of the CRT controller, the sequencer or the panning
  // cannot be scanned out or timed as the model does, or nullptr.
  const char* UnmodelledScanOut() const;
  // The first time after now at which input status 1 reads differently, so
  // that a poll of it can wait for that moment without reading.
  Nanos NextStatusChange(Nanos now) const;

 private:
  enum WritePath { kPlanar, kChain4, kOddEven };
  void UpdateWritePath();
  void SetMapMask(uint8_t value) {
    map_mask_ = value & 0x0F;
    const bool one = write_path_ == kPlanar && map_mask_ != 0 && (map_mask_ & (map_mask_ - 1)) == 0;
    one_plane_ = static_cast<int8_t>(one ? __builtin_ctz(map_mask_) : -1);
  }
  void LoadDefaultPalette();
  void UpdateColours() const;

  uint8_t planes_[4][65536];
  uint8_t mode_ = 3;
  uint8_t seq_index_ = 0;
  uint8_t seq_[8] = {};
  uint8_t crtc_index_ = 0;
  uint8_t crtc_[64] = {};
  // The attribute controller: whether 3C0h takes data next, and the index.
  bool attr_data_next_ = false;
  uint8_t attr_index_ = 0;
  uint8_t panning_ = 0;  // horizontal pixel panning, attribute 13h
  uint8_t dac_[256][3] = {};
  // The DAC as RGB24 through the pixel mask, remade at the first scan-out
  // after a DAC or mask write (programs load palettes a byte at a time).
  // Each entry's red, green and blue in its bytes 0, 1 and 2 (as the frame
  // stores them on a little-endian host), byte 3 zero.
  mutable uint32_t colours_[256] = {};
  mutable bool colours_stale_ = true;
  uint8_t dac_write_index_ = 0;
  uint8_t dac_read_index_ = 0;
  uint8_t dac_component_ = 0;
  uint8_t dac_read_component_ = 0;
  uint8_t pixel_mask_ = 0xFF;
  uint8_t misc_output_ = 0x63;
  uint16_t displayed_start_ = 0;
  uint64_t next_retrace_frame_ = 0;
  uint8_t map_mask_ = 0x0F;
  WritePath write_path_ = kOddEven;
  int8_t one_plane_ = -1;  // the only plane a planar write reaches, or -1
  // Input status 1 as last read, and the times [from, until) it holds for.
  uint8_t status_ = 0;
  Nanos status_from_ = 0, status_until_ = 0;
};

}  // namespace vpc
