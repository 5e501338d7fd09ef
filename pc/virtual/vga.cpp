// The VGA adapter: register files behind ports 3C4h/3C5h, 3D4h/3D5h, the
// DAC and the attribute panning, input status 1 from the beam position, BIOS
// mode register sets, the scan-out of the displayed page through the DAC,
// and the settings it cannot scan out or time.
#include "pc/virtual/vga.h"

#include <string.h>

#include "pc/ports.h"
#include "pc/virtual/machine.h"

namespace vpc {

namespace {

// The sixteen colours of the text attributes, then a grey ramp, then nine
// runs of 24 hues (three saturations at each of three brightnesses), as the
// BIOS loads them for mode 13h.
void DefaultPalette(uint8_t dac[256][3]) {
  static const uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  memset(dac, 0, 256 * 3);
  for (int i = 0; i < 16; ++i) memcpy(dac[i], kEga[i], 3);
  for (int i = 0; i < 16; ++i) dac[16 + i][0] = dac[16 + i][1] = dac[16 + i][2] = kGrey[i];
  for (int run = 0; run < 9; ++run) {
    const uint8_t* l = kLevels[run];
    for (int hue = 0; hue < 24; ++hue) {
      // Around the colour wheel from blue: one component at a time rises to
      // the top level or falls to the bottom one, in four steps.
      int step = hue % 4, side = hue / 4;
      uint8_t up = l[step], down = l[4 - step], hi = l[4], lo = l[0];
      uint8_t r = lo, g = lo, b = lo;
      switch (side) {
        case 0: r = up, g = lo, b = hi; break;
        case 1: r = hi, g = lo, b = down; break;
        case 2: r = hi, g = up, b = lo; break;
        case 3: r = down, g = hi, b = lo; break;
        case 4: r = lo, g = hi, b = up; break;
        case 5: r = lo, g = down, b = hi; break;
      }
      uint8_t* e = dac[32 + run * 24 + hue];
      e[0] = r, e[1] = g, e[2] = b;
    }
  }
}

// The CRT controller's 25 registers as the BIOS sets them, mode 3 and mode
// 13h: 70 Hz timing with 400 scan lines, each text or pixel row repeated.
constexpr int kCrtcRegisters = 25;
const uint8_t kMode3Crtc[kCrtcRegisters] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                            0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                            0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
const uint8_t kMode13Crtc[kCrtcRegisters] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                             0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                             0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
constexpr uint8_t kCrtcOverflow = 0x07;  // bit 8 (and 9) of the vertical values
constexpr uint8_t kCrtcPresetRowScan = 0x08;
constexpr uint8_t kCrtcMaxScanLine = 0x09;  // bit 7: scan doubling, bits 0-4: lines a row - 1
constexpr uint8_t kCrtcRetraceEnd = 0x11;   // bit 7: registers 0-7 write-protected
constexpr uint8_t kCrtcVerticalDisplayEnd = 0x12;
constexpr uint8_t kCrtcLineCompare = 0x18;
constexpr uint8_t kWriteProtectBit = 0x80;
constexpr uint8_t kLineCompareBit8 = 0x10;  // in the overflow register
constexpr uint8_t kHalfDotClockBit = 0x08;  // in the clocking mode
constexpr uint16_t kAttributePort = 0x3C0;  // index, then data
constexpr uint8_t kAttrHorizontalPanning = 0x13;

// The timing bits of each CRTC register (display end, line compare, the
// row height and the addressing are checked on their own): where they
// differ from mode 13h's, the beam would not run as the model times it.
const uint8_t kTimingBits[kCrtcRegisters] = {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAD, 0x00,
                                             0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F,
                                             0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

}  // namespace

uint64_t Fnv1a64(const uint8_t* data, size_t size) {
  uint64_t hash = kFnvOffset;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * kFnvPrime;
  return hash;
}

Vga::Vga() {
  memset(planes_, 0, sizeof planes_);
  SetMode(pc::VIDEO_MODE_TEXT);
}

void Vga::SetMode(uint8_t mode) {
  bool keep_memory = mode & 0x80;
  mode_ = mode & 0x7F;
  memset(seq_, 0, sizeof seq_);
  memset(crtc_, 0, sizeof crtc_);
  seq_[0] = 0x03;
  if (mode_ == pc::VIDEO_MODE_13H) {
    seq_[pc::SEQ_CLOCKING_MODE] = 0x01;
    seq_[pc::SEQ_MAP_MASK] = 0x0F;
    seq_[pc::SEQ_MEMORY_MODE] = 0x0E;
    memcpy(crtc_, kMode13Crtc, sizeof kMode13Crtc);
    if (!keep_memory) memset(planes_, 0, sizeof planes_);
  } else {
    seq_[pc::SEQ_CLOCKING_MODE] = 0x00;
    seq_[pc::SEQ_MAP_MASK] = 0x03;
    seq_[pc::SEQ_MEMORY_MODE] = 0x02;
    memcpy(crtc_, kMode3Crtc, sizeof kMode3Crtc);
  }
  attr_data_next_ = false;
  attr_index_ = 0;
  panning_ = 0;
  seq_index_ = 0;
  crtc_index_ = 0;
  pixel_mask_ = 0xFF;
  dac_write_index_ = dac_read_index_ = 0;
  dac_component_ = dac_read_component_ = 0;
  LoadDefaultPalette();
  UpdateWritePath();
}

void Vga::LoadDefaultPalette() {
  DefaultPalette(dac_);
  colours_stale_ = true;
}

void Vga::UpdateWritePath() {
  uint8_t memory_mode = seq_[pc::SEQ_MEMORY_MODE];
  if (memory_mode & pc::CHAIN4_BIT)
    write_path_ = kChain4;
  else if (!(memory_mode & pc::ODD_EVEN_OFF_BIT))
    write_path_ = kOddEven;
  else
    write_path_ = kPlanar;
  SetMapMask(seq_[pc::SEQ_MAP_MASK]);
}

// Unchained, each enabled plane takes the same bytes at the same offsets;
// the other paths spread bytes over planes by address and go one by one.
void Vga::FillWords(uint16_t offset, uint16_t value, uint16_t count) {
  const uint8_t low = static_cast<uint8_t>(value), high = static_cast<uint8_t>(value >> 8);
  const uint32_t bytes = 2u * count;
  if (write_path_ == kPlanar && low == high && offset + bytes <= sizeof planes_[0]) {
    for (int p = 0; p < 4; ++p)
      if (map_mask_ & (1 << p)) memset(planes_[p] + offset, low, bytes);
    return;
  }
  for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2)) {
    WriteByte(offset, low);
    WriteByte(static_cast<uint16_t>(offset + 1), high);
  }
}

void Vga::SkipRetracesBefore(Nanos t) {
  while (NextRetrace() < t) ++next_retrace_frame_;
}

uint8_t Vga::Read(uint16_t port, Nanos now) {
  switch (port) {
    case pc::SEQUENCER_INDEX: return seq_index_;
    case pc::SEQUENCER_DATA: return seq_[seq_index_ & 7];
    case pc::CRTC_INDEX: return crtc_index_;
    case pc::CRTC_DATA: return crtc_[crtc_index_ & 0x3F];
    case pc::DAC_PIXEL_MASK: return pixel_mask_;
    case pc::DAC_DATA: {
      uint8_t value = dac_[dac_read_index_][dac_read_component_];
      if (++dac_read_component_ == 3) dac_read_component_ = 0, ++dac_read_index_;
      return value;
    }
    case pc::MISC_OUTPUT_READ: return misc_output_;
    case pc::INPUT_STATUS_1: {
      attr_data_next_ = false;  // the next write to 3C0h is an index
      // The status changes only at the beam's edges (NextStatusChange), and
      // a poll reads it thousands of times a frame: the value is worked out
      // from the time once per edge and kept until the next.
      if (now < status_from_ || now >= status_until_) {
        uint64_t in_frame = TicksAt(now, kDotClockHz) % kDotsPerFrame;
        uint64_t line = in_frame / kDotsPerLine, dot = in_frame % kDotsPerLine;
        status_ = 0;
        if (line >= kVisibleLines || dot >= kVisibleDots) status_ |= pc::DISPLAY_OFF;
        if (line >= kRetraceStartLine && line < kRetraceEndLine) status_ |= pc::VERTICAL_RETRACE;
        status_from_ = now;
        status_until_ = NextStatusChange(now);
      }
      return status_;
    }
    default: return 0xFF;
  }
}

void Vga::Write(uint16_t port, uint8_t value) {
  switch (port) {
    case pc::SEQUENCER_INDEX: seq_index_ = value; break;
    case pc::SEQUENCER_DATA:
      seq_[seq_index_ & 7] = value;
      // The rasteriser sets the map mask once per column: only the memory
      // mode can change the path itself.
      if ((seq_index_ & 7) == pc::SEQ_MAP_MASK)
        SetMapMask(value);
      else
        UpdateWritePath();
      break;
    case pc::CRTC_INDEX: crtc_index_ = value; break;
    case pc::CRTC_DATA: {
      // Registers 0-7 are write-protected but for line compare's bit 8.
      const uint8_t index = crtc_index_ & 0x3F;
      if (index <= kCrtcOverflow && (crtc_[kCrtcRetraceEnd] & kWriteProtectBit)) {
        if (index == kCrtcOverflow)
          crtc_[index] = (crtc_[index] & ~kLineCompareBit8) | (value & kLineCompareBit8);
      } else {
        crtc_[index] = value;
      }
      break;
    }
    case kAttributePort:
      // Index and data share the port, in turn.
      if (!attr_data_next_)
        attr_index_ = value & 0x1F;
      else if (attr_index_ == kAttrHorizontalPanning)
        panning_ = value & 0x0F;
      attr_data_next_ = !attr_data_next_;
      break;
    case pc::DAC_PIXEL_MASK:
      pixel_mask_ = value;
      colours_stale_ = true;
      break;
    case pc::DAC_READ_INDEX: dac_read_index_ = value, dac_read_component_ = 0; break;
    case pc::DAC_WRITE_INDEX: dac_write_index_ = value, dac_component_ = 0; break;
    case pc::DAC_DATA:
      dac_[dac_write_index_][dac_component_] = value & 0x3F;
      colours_stale_ = true;
      if (++dac_component_ == 3) dac_component_ = 0, ++dac_write_index_;
      break;
    case pc::MISC_OUTPUT_WRITE: misc_output_ = value; break;
    default: break;
  }
}

void Vga::UpdateColours() const {
  // 6-bit DAC levels widen to 8 bits by repeating their top bits.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = dac_[i & pixel_mask_];
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) rgb |= static_cast<uint32_t>(e[c] << 2 | e[c] >> 4) << 8 * c;
    colours_[i] = rgb;
  }
  colours_stale_ = false;
}

void Vga::ScanOut(uint16_t start, uint8_t* rgb) const {
  if (mode_ != pc::VIDEO_MODE_13H || (seq_[pc::SEQ_CLOCKING_MODE] & pc::SCREEN_OFF_BIT)) {
    memset(rgb, 0, kFrameBytes);
    return;
  }
  if (colours_stale_) UpdateColours();
  // The CRTC's address counter starts each row twice the offset register
  // further on and steps once a character clock (every second or fourth one
  // when counting by 2 or 4). The plane offset it fetches is the counter
  // shifted by the addressing mode, its top bits wrapping round to the
  // bottom: by two in doubleword mode (mode 13h, where each fetch takes the
  // four pixels that chain-4 spread over the planes), by one in word mode,
  // not at all in byte mode (unchained). Each fetch is four pixels, one a
  // plane.
  const uint8_t underline = crtc_[pc::CRTC_UNDERLINE], mode_control = crtc_[pc::CRTC_MODE_CONTROL];
  const int count_shift = underline & pc::COUNT_BY_4_BIT      ? 2
                          : mode_control & pc::COUNT_BY_2_BIT ? 1
                                                              : 0;
  int address_shift = 0, wrap_bit = 0;
  if (underline & pc::DOUBLEWORD_BIT) {
    address_shift = 2, wrap_bit = 14;
  } else if (!(mode_control & pc::BYTE_MODE_BIT)) {
    address_shift = 1, wrap_bit = mode_control & pc::ADDRESS_WRAP_BIT ? 15 : 13;
  }
  const int wrap_mask = (1 << address_shift) - 1;
  // The four pixels of the fetch at plane offset at: their 12 bytes (R, G,
  // B each) as three little-endian words, stored at once rather than a
  // pixel's bytes at a time.
  const auto fetch = [this](uint16_t at, uint8_t* out) {
    const uint32_t a = colours_[planes_[0][at]], b = colours_[planes_[1][at]],
                   c = colours_[planes_[2][at]], d = colours_[planes_[3][at]];
    const uint32_t words[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
    memcpy(out, words, 12);
  };
  constexpr int kFetchesPerRow = pc::SCREEN_WIDTH / 4;
  for (int y = 0; y < pc::SCREEN_HEIGHT; ++y, rgb += 12 * kFetchesPerRow) {
    const uint16_t row = static_cast<uint16_t>(start + 2 * crtc_[pc::CRTC_OFFSET] * y);
    if (count_shift == 0 && address_shift == 0) {
      // Byte mode counting by one (the program's unchained mode): the
      // general form below with both shifts zero, the offsets one by one.
      for (int q = 0; q < kFetchesPerRow; ++q) fetch(static_cast<uint16_t>(row + q), rgb + 12 * q);
      continue;
    }
    for (int q = 0; q < kFetchesPerRow; ++q) {
      const uint16_t counter = static_cast<uint16_t>(row + (q >> count_shift));
      const uint16_t at =
          static_cast<uint16_t>(counter << address_shift | ((counter >> wrap_bit) & wrap_mask));
      fetch(at, rgb + 12 * q);
    }
  }
}

const char* Vga::UnmodelledScanOut() const {
  const uint8_t overflow = crtc_[kCrtcOverflow], max_scan = crtc_[kCrtcMaxScanLine];
  const int display_end =
      crtc_[kCrtcVerticalDisplayEnd] | (overflow & 0x02) << 7 | (overflow & 0x40) << 3;
  const int line_compare =
      crtc_[kCrtcLineCompare] | (overflow & kLineCompareBit8) << 4 | (max_scan & 0x40) << 3;
  if ((crtc_[pc::CRTC_MODE_CONTROL] & pc::ROW_SCAN_BITS) != pc::ROW_SCAN_BITS)
    return "CRTC mode control (17h) takes address bits 13 and 14 from the row scan counter, which "
           "the scan-out does not model";
  if (!(crtc_[pc::CRTC_MODE_CONTROL] & pc::SYNC_ENABLE_BIT))
    return "CRTC mode control (17h) bit 7 clear stops the sync, which the model's retraces do "
           "not follow";
  if ((max_scan & 0x9F) != (kMode13Crtc[kCrtcMaxScanLine] & 0x9F))
    return "CRTC maximum scan line (09h) sets scan doubling or rows other than two scan lines "
           "high, which the scan-out does not model";
  if (crtc_[kCrtcHorizontalDisplayEnd] != kMode13Crtc[kCrtcHorizontalDisplayEnd] ||
      display_end != static_cast<int>(kVisibleLines) - 1)
    return "CRTC display end (01h, 12h) shows other than 320 by 200 pixels, which the scan-out "
           "does not model";
  if (line_compare < static_cast<int>(kVisibleLines))
    return "CRTC line compare (18h) splits the screen, which the scan-out does not model";
  if ((crtc_[kCrtcPresetRowScan] & 0x7F) != 0 || panning_ != 0)  // bit 7 is unused
    return "panning (CRTC preset row scan 08h, attribute 13h) is set, which the scan-out does not "
           "model";
  if (seq_[pc::SEQ_CLOCKING_MODE] & kHalfDotClockBit)
    return "sequencer clocking mode (01h) bit 3 halves the dot clock, which the model's timing "
           "does not follow";
  for (int i = 0; i < kCrtcRegisters; ++i)
    if ((crtc_[i] ^ kMode13Crtc[i]) & kTimingBits[i])
      return "CRTC timing registers (00h-07h, 10h, 11h, 15h, 16h) differ from mode 13h's, which "
             "the model's timing follows";
  return nullptr;
}

// Lines below 400 alternate shown and blanked dots; lines 400 to 448 are
// blanked throughout, with the retrace bit set on lines 412 and 413 only.
Nanos Vga::NextStatusChange(Nanos now) const {
  const uint64_t dots = TicksAt(now, kDotClockHz);
  const uint64_t frame_start = dots - dots % kDotsPerFrame;
  const uint64_t in_frame = dots % kDotsPerFrame;
  const uint64_t line = in_frame / kDotsPerLine, dot = in_frame % kDotsPerLine;
  uint64_t next;
  if (line < kVisibleLines && dot < kVisibleDots)
    next = line * kDotsPerLine + kVisibleDots;
  else if (line + 1 < kVisibleLines)
    next = (line + 1) * kDotsPerLine;
  else if (line < kRetraceStartLine)
    next = kRetraceStartLine * kDotsPerLine;
  else if (line < kRetraceEndLine)
    next = kRetraceEndLine * kDotsPerLine;
  else
    next = kDotsPerFrame;
  return TimeOfTick(frame_start + next, kDotClockHz);
}

}  // namespace vpc
