// The VGA's memory and scan-out: chain-4 and unchained addressing through
// the map mask, word writes, the DAC's 6-bit levels, the CRT controller's
// addressing modes, screen-off, the display start taken at the start of
// retrace, and frames only in mode 13h.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/inspect.h"
#include "pc/virtual/vga.h"

namespace {

std::vector<uint8_t> Frame(const vpc::InspectedMachine& m, int start = -1) {
  std::vector<uint8_t> rgb(vpc::kFrameBytes);
  if (start < 0)
    m.ScanOut(rgb.data());
  else
    m.ScanOutAt(static_cast<uint16_t>(start), rgb.data());
  return rgb;
}

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[3 * (pc::SCREEN_WIDTH * y + x)];
  return {p[0], p[1], p[2]};
}

void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  pc::OutByte(pc::DAC_WRITE_INDEX, index);
  pc::OutByte(pc::DAC_DATA, r);
  pc::OutByte(pc::DAC_DATA, g);
  pc::OutByte(pc::DAC_DATA, b);
}

void WaitForRetraceStart() {
  while (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) {
  }
  while (!(pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE)) {
  }
}

using Rgb = std::vector<uint8_t>;

TEST(Vga, ModeThirteenIsChainedAndClearedAndWidensDacLevels) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  EXPECT_EQ(m.VideoMode(), pc::VIDEO_MODE_13H);
  SetDac(5, 63, 32, 1);
  // 6-bit level l shows as l << 2 | l >> 4.
  pc::VideoWriteByte(pc::SCREEN_WIDTH * 7 + 13, 5);
  EXPECT_EQ(m.VideoByte(13 & 3, (pc::SCREEN_WIDTH * 7 + 13) & ~3), 5);
  Rgb frame = Frame(m);
  EXPECT_EQ(Pixel(frame, 13, 7), (Rgb{255, 130, 4}));
  EXPECT_EQ(Pixel(frame, 12, 7), (Rgb{0, 0, 0}));
  // DAC and pixel mask writes after a scan-out show in the next one.
  SetDac(5, 0, 0, 63);
  EXPECT_EQ(Pixel(Frame(m), 13, 7), (Rgb{0, 0, 255}));
  pc::OutByte(pc::DAC_PIXEL_MASK, 0x01);
  EXPECT_EQ(Pixel(Frame(m), 13, 7), (Rgb{0, 0, 170})) << "index 5 through mask 1 is colour 1";
  pc::OutByte(pc::DAC_PIXEL_MASK, 0xFF);
  // A mode set clears the memory again.
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  EXPECT_EQ(m.VideoByte(1, (pc::SCREEN_WIDTH * 7 + 13) & ~3), 0);
}

TEST(Vga, UnchainedPlanesThroughTheMapMask) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0604);  // chain-4 and odd/even off
  pc::OutWord(pc::CRTC_INDEX, 0x0014);       // byte addressing in the scan-out
  pc::OutWord(pc::CRTC_INDEX, 0xE317);
  SetDac(1, 63, 0, 0);
  SetDac(2, 0, 63, 0);
  // Plane 2 only: pixel (4 * 10 + 2, 3) of the page at 4000h.
  pc::OutByte(pc::SEQUENCER_INDEX, 0x02);
  pc::OutByte(pc::SEQUENCER_DATA, 0x44);  // the high nibble is ignored
  pc::VideoWriteByte(0x4000 + 80 * 3 + 10, 1);
  EXPECT_EQ(m.VideoByte(2, 0x4000 + 80 * 3 + 10), 1);
  EXPECT_EQ(m.VideoByte(0, 0x4000 + 80 * 3 + 10), 0);
  // All planes, one word: eight pixels in a row.
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0F02);
  pc::VideoWriteWord(0x4000 + 80 * 5, 0x0202);
  Rgb frame = Frame(m, 0x4000);
  EXPECT_EQ(Pixel(frame, 42, 3), (Rgb{255, 0, 0}));
  EXPECT_EQ(Pixel(frame, 41, 3), (Rgb{0, 0, 0}));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(frame, x, 5), (Rgb{0, 255, 0})) << x;
  EXPECT_EQ(Pixel(frame, 8, 5), (Rgb{0, 0, 0}));
}

// Unchained memory scanned out in each addressing mode: pixel (x, y) comes
// from plane x mod 4 at the address counter start + 80 y + x div 4, shifted
// left by 0, 1 or 2. Every plane byte holds a value of its own address.
TEST(Vga, ScanOutAddressesMemoryAsTheCrtcSelects) {
  struct Case {
    const char* what;
    uint8_t underline, mode_control;
    int shift;
  };
  const Case cases[] = {
      {"byte mode, as unchained mode sets it", 0x00, 0xE3, 0},
      {"word mode", 0x00, 0xA3, 1},
      {"doubleword mode, as mode 13h leaves it", 0x40, 0xE3, 2},
      {"doubleword mode over word mode", 0x40, 0xA3, 2},
  };
  auto value = [](int plane, uint16_t offset) {
    return static_cast<uint8_t>(offset * 7 + (offset >> 8) + plane * 64);
  };
  const uint16_t start = 0x0123;
  for (const Case& c : cases) {
    vpc::InspectedMachine m{vpc::Config()};
    pc::BiosSetMode(pc::VIDEO_MODE_13H);
    pc::OutWord(pc::SEQUENCER_INDEX, 0x0604);
    for (int i = 0; i < 256; ++i) SetDac(static_cast<uint8_t>(i), i & 63, i >> 6, 0);
    for (int p = 0; p < 4; ++p) {
      pc::OutWord(pc::SEQUENCER_INDEX, static_cast<uint16_t>(0x0100 << p | 0x02));  // plane p alone
      for (uint32_t o = 0; o < 0x10000; ++o)
        pc::VideoWriteByte(static_cast<uint16_t>(o), value(p, static_cast<uint16_t>(o)));
    }
    pc::OutWord(pc::CRTC_INDEX, static_cast<uint16_t>(c.underline << 8 | 0x14));
    pc::OutWord(pc::CRTC_INDEX, static_cast<uint16_t>(c.mode_control << 8 | 0x17));
    const Rgb frame = Frame(m, start);
    for (int y = 0; y < pc::SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < pc::SCREEN_WIDTH; ++x) {
        const uint16_t at = static_cast<uint16_t>((start + 80 * y + x / 4) << c.shift);
        const uint8_t index = value(x & 3, at);
        const Rgb want = {static_cast<uint8_t>((index & 63) << 2 | (index & 63) >> 4),
                          static_cast<uint8_t>((index >> 6) << 2), 0};
        ASSERT_EQ(Pixel(frame, x, y), want) << c.what << ", pixel " << x << ", " << y;
      }
    }
  }
}

// Address bits taken from the row scan counter would show each row's two
// scan lines from different memory, which a 200-line frame cannot hold.
void ScansOutWithRowScanAddressing() {
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::OutWord(pc::CRTC_INDEX, 0xA017);
  for (;;) pc::InByte(pc::INPUT_STATUS_1);
}

TEST(Vga, ASettingTheScanOutDoesNotModelFailsTheRun) {
  vpc::InspectedMachine m{vpc::Config()};
  const vpc::RunResult r = m.Run(ScansOutWithRowScanAddressing);
  EXPECT_EQ(r.failure,
            "CRTC mode control (17h) takes address bits 13 and 14 from the row scan counter, which "
            "the scan-out "
            "does not model");
  EXPECT_EQ(r.frames, 0u);
}

TEST(Vga, DisplayStartIsTakenAtTheStartOfRetrace) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0604);
  pc::OutWord(pc::CRTC_INDEX, 0x0014);
  pc::OutWord(pc::CRTC_INDEX, 0xE317);
  pc::DisableInterrupts();
  WaitForRetraceStart();
  pc::OutWord(pc::CRTC_INDEX, 0x400C);
  pc::OutWord(pc::CRTC_INDEX, 0x000D);
  EXPECT_EQ(m.DisplayStart(), 0x0000) << "the retrace in progress began before the write";
  WaitForRetraceStart();
  EXPECT_EQ(m.DisplayStart(), 0x4000);
  pc::EnableInterrupts();
}

TEST(Vga, ScreenOffShowsBlack) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  SetDac(0, 63, 63, 63);
  pc::OutByte(pc::SEQUENCER_INDEX, 0x01);
  uint8_t clocking = pc::InByte(pc::SEQUENCER_DATA);
  pc::OutByte(pc::SEQUENCER_DATA, clocking | 0x20);
  EXPECT_EQ(Frame(m), Rgb(vpc::kFrameBytes, 0));
  pc::OutByte(pc::SEQUENCER_DATA, clocking);
  EXPECT_EQ(Pixel(Frame(m), 0, 0), (Rgb{255, 255, 255}));
}

TEST(Vga, FramesComeAtEveryRetraceInModeThirteenOnly) {
  vpc::InspectedMachine m{vpc::Config()};
  std::vector<uint64_t> shown;
  std::vector<uint64_t> hashes;
  m.OnFrame([&](uint64_t n, const uint8_t* rgb) {
    shown.push_back(m.Now());
    hashes.push_back(vpc::Fnv1a64(rgb, vpc::kFrameBytes));
    EXPECT_EQ(n, shown.size());
  });
  pc::DisableInterrupts();
  for (int i = 0; i < 3; ++i) WaitForRetraceStart();
  EXPECT_TRUE(shown.empty()) << "text mode shows no frames";
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  for (int i = 0; i < 3; ++i) WaitForRetraceStart();
  pc::EnableInterrupts();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NEAR(static_cast<double>(shown[2] - shown[1]), 800.0 * 449 * 1e9 / 25175000.0, 1);
  // A cleared mode 13h screen: the colour 0 frame, black.
  std::vector<uint8_t> black(vpc::kFrameBytes, 0);
  EXPECT_EQ(hashes[0], vpc::Fnv1a64(black.data(), black.size()));
}

// Input status 1 changes nowhere between a time and its next change, and
// does change there: over a whole frame, from dots on either side of every
// edge of the blanking and the retrace.
TEST(Vga, NextStatusChangeIsWhereTheStatusFirstDiffers) {
  std::unique_ptr<vpc::Vga> vga(new vpc::Vga);
  vga->SetMode(pc::VIDEO_MODE_13H);
  const uint64_t first = 3 * vpc::kDotsPerFrame;
  auto at = [](uint64_t dot) { return vpc::TimeOfTick(dot, vpc::kDotClockHz); };
  for (uint64_t dot = first; dot < first + vpc::kDotsPerFrame; dot += 7) {
    const vpc::Nanos t = at(dot) + 5;  // inside the dot
    const uint8_t status = vga->Read(pc::INPUT_STATUS_1, t);
    const vpc::Nanos next = vga->NextStatusChange(t);
    ASSERT_GT(next, t);
    ASSERT_NE(vga->Read(pc::INPUT_STATUS_1, next), status) << dot;
    // Spot checks on the way: a change in between would show at one of them.
    for (vpc::Nanos probe = t; probe < next; probe += 3000)
      ASSERT_EQ(vga->Read(pc::INPUT_STATUS_1, probe), status) << dot;
    ASSERT_EQ(vga->Read(pc::INPUT_STATUS_1, next - 1), status) << dot;
  }
}

TEST(Vga, FnvHashOfKnownInput) {
  const uint8_t text[] = {'a'};
  EXPECT_EQ(vpc::Fnv1a64(text, 1), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(vpc::Fnv1a64(text, 0), 0xcbf29ce484222325ull);
}

}  // namespace
