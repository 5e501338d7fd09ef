// Settings the virtual PC does not model: a VGA setting the scan-out or the
// model's timing does not follow fails the run at the next retrace (17h's
// row scan addressing is in vga_test.cpp), a PIT setting the model would
// count wrongly fails it at the write, each with one line; what the BIOS
// mode set and the program write, and writes the hardware itself drops, go
// on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/machine.h"

namespace {

constexpr uint16_t kAttribute = 0x3C0;  // the attribute controller: index, then data

// Writes in order: a word to the sequencer's or the CRTC's index port (index
// low, value high), a byte to any other port; a read of input status 1
// resets the attribute controller to take an index.
struct Case {
  const char* what;
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  const char* failure;  // a part of the message, or nullptr: the run goes on
};
const Case* current = nullptr;

void WritesTheSettingThenWaitsTwoRetraces() {
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  for (const auto& [port, value] : current->writes) {
    if (port == pc::INPUT_STATUS_1)
      pc::InByte(port);
    else if (port == pc::SEQUENCER_INDEX || port == pc::CRTC_INDEX)
      pc::OutWord(port, value);
    else
      pc::OutByte(port, static_cast<uint8_t>(value));
  }
  pc::DisableInterrupts();
  for (int i = 0; i < 2; ++i) {
    while (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) {
    }
    while (!(pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE)) {
    }
  }
  pc::EnableInterrupts();
}

void ExpectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    current = &c;
    vpc::Machine m{vpc::Config()};
    const vpc::RunResult r = m.Run(WritesTheSettingThenWaitsTwoRetraces);
    if (c.failure) {
      EXPECT_NE(r.failure.find(c.failure), std::string::npos) << c.what << ": " << r.failure;
      EXPECT_EQ(r.failure.find('\n'), std::string::npos) << c.what;
      EXPECT_EQ(r.frames, 0u) << c.what;
    } else {
      EXPECT_EQ(r.failure, "") << c.what;
      EXPECT_EQ(r.frames, 2u) << c.what;
    }
  }
}

TEST(Unmodelled, VgaSettingsTheScanOutOrTheTimingDoNotFollowFailTheRun) {
  const uint16_t crtc = pc::CRTC_INDEX, seq = pc::SEQUENCER_INDEX, status = pc::INPUT_STATUS_1;
  ExpectRuns({
      {"17h bit 7: no sync", {{crtc, 0x6317}}, "(17h) bit 7"},
      {"09h: scan doubling", {{crtc, 0xC109}}, "maximum scan line (09h)"},
      {"09h: rows one scan line high", {{crtc, 0x4009}}, "maximum scan line (09h)"},
      {"12h: 300 lines", {{crtc, 0x2B12}}, "display end (01h, 12h)"},
      {"01h once 11h's protection is off",
       {{crtc, 0x0E11}, {crtc, 0x2701}},
       "display end (01h, 12h)"},
      {"line compare at 0", {{crtc, 0x0007}, {crtc, 0x0109}, {crtc, 0x0018}}, "line compare (18h)"},
      {"08h: preset row scan", {{crtc, 0x0108}}, "panning"},
      {"attribute 13h: pixel panning",
       {{status, 0}, {kAttribute, 0x33}, {kAttribute, 0x02}},
       "panning"},
      {"sequencer 01h bit 3: half dot clock", {{seq, 0x0901}}, "clocking mode (01h) bit 3"},
      {"10h: vertical retrace start", {{crtc, 0x9D10}}, "timing registers"},
      {"00h once 11h's protection is off", {{crtc, 0x0E11}, {crtc, 0x6000}}, "timing registers"},
      {"the program's unchained mode and display start",
       {{seq, 0x0604},
        {crtc, 0x0014},
        {crtc, 0xE317},
        {crtc, 0x400C},
        {crtc, 0x000D},
        {seq, 0x0F02}},
       nullptr},
      {"screen off", {{seq, 0x2101}}, nullptr},
      {"00h and 01h while write-protected are dropped", {{crtc, 0x6000}, {crtc, 0x2701}}, nullptr},
      {"07h while write-protected: only line compare's bit 8", {{crtc, 0x0007}}, nullptr},
      {"line compare at 400, below the picture", {{crtc, 0x0109}, {crtc, 0x9018}}, nullptr},
      {"attribute data 13h after index 10h is not panning",
       {{status, 0}, {kAttribute, 0x30}, {kAttribute, 0x13}, {kAttribute, 0x01}},
       nullptr},
  });
}

TEST(Unmodelled, PitSettingsTheModelDoesNotCountFailTheRun) {
  const uint16_t cmd = pc::PIT_COMMAND, ch0 = pc::PIT_CHANNEL0;
  ExpectRuns({
      {"mode 1", {{cmd, 0x32}}, "mode 1, 4 or 5"},
      {"mode 4", {{cmd, 0x38}}, "mode 1, 4 or 5"},
      {"mode 5", {{cmd, 0x3A}}, "mode 1, 4 or 5"},
      {"BCD", {{cmd, 0x37}}, "BCD"},
      {"read-back of channel 0", {{cmd, 0xC2}}, "read-back"},
      {"a count written again in mode 3",
       {{cmd, 0x36}, {ch0, 0x00}, {ch0, 0x10}, {ch0, 0x00}},
       "without a control word"},
      {"a count written again in mode 0, low byte only",
       {{cmd, 0x10}, {ch0, 0x40}, {ch0, 0x40}},
       "without a control word"},
      {"modes 3 and 7 (mode 3 again), each with its count",
       {{cmd, 0x36}, {ch0, 0x00}, {ch0, 0x10}, {cmd, 0x3E}, {ch0, 0x00}, {ch0, 0x00}},
       nullptr},
      {"mode 2, then a latch", {{cmd, 0x34}, {ch0, 0x00}, {ch0, 0x10}, {cmd, 0x00}}, nullptr},
      {"channel 2 in mode 4, read-back of channel 2", {{cmd, 0xB8}, {cmd, 0xC8}}, nullptr},
  });
}

}  // namespace
