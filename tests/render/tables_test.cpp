// The start-up tables: every sine entry against the host's sine, the values
// the rotations rely on, and the palette ramp and blanking of InitShading as
// seen on the virtual PC's ports and video memory.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "driver/scene.h"
#include "hw/hw.h"
#include "pc/ports.h"
#include "pc/virtual/inspect.h"
#include "render/tables.h"

namespace {

// Entry i is the sine of i * pi / 256, so 512 entries make a full turn. The 128 beyond it repeat
// the first quarter for cosine lookups.
TEST(SineTable, EveryEntryIsTheRoundedScaledSine) {
  BuildSineTable();
  for (int i = 0; i < 640; ++i) {
    EXPECT_EQ(SineTable[i], std::lround(32767.0 * std::sin(i * M_PI / 256.0))) << "entry " << i;
  }
}

TEST(SineTable, ListedEntriesWrapAndCosines) {
  BuildSineTable();
  struct Entry {
    int index;
    int16_t value;
  };
  // Fixed values that do not depend on the host's sine. Entry 127 tells rounding from truncation:
  // 32767 * sin(127 * pi / 256) is about 32764.5, which must become 32765.
  const Entry entries[] = {{0, 0},       {1, 402},  {2, 804},      {3, 1206},    {4, 1608},
                           {5, 2009},    {6, 2410}, {7, 2811},     {127, 32765}, {128, 32767},
                           {129, 32765}, {256, 0},  {384, -32767}, {512, 0},     {639, 32765}};
  for (const Entry& e : entries) EXPECT_EQ(SineTable[e.index], e.value) << "entry " << e.index;
  for (int a = 0; a < 128; ++a) EXPECT_EQ(SineTable[512 + a], SineTable[a]) << "entry " << 512 + a;
  for (int a = 0; a < 512; ++a) {
    // A cosine is read a quarter turn further on, at a + 128. The largest angle, 511, reaches
    // entry 639, the last one, so the lookup needs no wrap.
    EXPECT_EQ(SineTable[a + 128], std::lround(32767.0 * std::cos(a * M_PI / 256.0)))
        << "angle " << a;
  }
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

class InitShadingTest : public ::testing::Test {
 protected:
  vpc::InspectedMachine machine{vpc::Config{}};

  void SetUp() override {
    InitModeX();
    // Something on every plane that InitShading must clear.
    pc::OutByte(pc::SEQUENCER_INDEX, 0x02);
    // Sequencer register 2 is the map mask. 0Fh opens all four planes, so each byte written below
    // lands in every one of them.
    pc::OutByte(pc::SEQUENCER_DATA, 0x0F);
    // The offset is 32 bits wide because a 16-bit counter could never reach 10000h and the loop
    // would not end. It is narrowed only for the write.
    for (uint32_t offset = 0; offset < 0x10000; offset += 97) {
      pc::VideoWriteByte(static_cast<uint16_t>(offset), 0x5A);
    }
    // Forgets the port writes of the mode set and the fill, so the log the tests read holds
    // InitShading's writes alone. The count of two clocking mode writes depends on this.
    machine.ClearPortWrites();
    InitShading();
  }
  void TearDown() override {
    SetTextMode();
    pc::SetExitHead(nullptr);
  }

  // Every DAC entry written, in order: index, then red, green, blue.
  std::vector<std::pair<int, Rgb>> PaletteWrites() const {
    std::vector<std::pair<int, Rgb>> writes;
    const auto& ports = machine.PortWrites();
    for (size_t k = 0; k < ports.size(); ++k) {
      if (ports[k].word || ports[k].port != pc::DAC_WRITE_INDEX) continue;
      // All three levels must lie inside the log before they are read. An ASSERT cannot be used in
      // a function that returns a value, so a short log is reported by hand and the entries found
      // so far are returned.
      if (k + 3 >= ports.size()) {
        ADD_FAILURE() << "DAC index written without its three levels";
        break;
      }
      for (size_t c = 1; c <= 3; ++c) EXPECT_EQ(ports[k + c].port, pc::DAC_DATA);
      writes.push_back(
          {ports[k].value, Rgb{ports[k + 1].value, ports[k + 2].value, ports[k + 3].value}});
    }
    return writes;
  }
};

TEST_F(InitShadingTest, LoadsTheGreenRamp) {
  std::map<int, Rgb> palette;
  // The map keeps the last write to each entry, as the DAC does. Entry 128 is written twice, so
  // 257 writes leave 256 entries.
  for (const auto& w : PaletteWrites()) palette[w.first] = w.second;
  ASSERT_EQ(palette.size(), 256u);
  const int rising[65] = {0,  0,  1,  2,  3,  3,  4,  5,  6,  7,  7,  8,  9,  10, 10, 11, 12,
                          13, 13, 14, 15, 16, 16, 17, 18, 18, 19, 19, 20, 21, 21, 22, 22, 23,
                          24, 24, 25, 25, 26, 26, 27, 27, 27, 28, 28, 29, 29, 29, 30, 30, 30,
                          30, 31, 31, 31, 31, 31, 32, 32, 32, 32, 32, 32, 32, 32};
  EXPECT_EQ(palette[0], (Rgb{0, 0, 0}));
  for (int i = 1; i <= 65; ++i) {
    const int g = rising[i - 1];
    // Blue is half of green, rounded down: entry 10 has green 7 and blue 3.
    EXPECT_EQ(palette[i], (Rgb{0, g, g / 2})) << "entry " << i;
  }
  // The ramp falls as it rose, mirrored about entry 65: entry 66 equals 64, and entry 128 equals
  // 2.
  for (int i = 2; i <= 64; ++i) EXPECT_EQ(palette[130 - i], palette[i]) << "entry " << 130 - i;
  EXPECT_EQ(palette[3], (Rgb{0, 1, 0}));
  EXPECT_EQ(palette[10], (Rgb{0, 7, 3}));
  for (int i = 58; i <= 72; ++i) EXPECT_EQ(palette[i], (Rgb{0, 32, 16})) << "entry " << i;
  EXPECT_EQ(palette[127], (Rgb{0, 1, 0}));
  for (int i = 128; i <= 255; ++i) EXPECT_EQ(palette[i], (Rgb{0, 0, 0})) << "entry " << i;
}

TEST_F(InitShadingTest, WritesTheRampInOrderThenBlacksOutTheRest) {
  const auto writes = PaletteWrites();
  // The ramp covers 1 to 128, then comes entry 0, then 128 to 255. The size is asserted because
  // the loops below index the list directly.
  ASSERT_EQ(writes.size(), 128u + 1 + 128);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(writes[i].first, i + 1);
  EXPECT_EQ(writes[128].first, 0);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(writes[129 + i].first, 128 + i);
}

TEST_F(InitShadingTest, BlanksWhileWorkingAndLeavesMemoryClearAndDisplayOn) {
  // The clocking mode writes (sequencer index 1, then data): blank first,
  // unblank last, and every palette write in between.
  const auto& ports = machine.PortWrites();
  std::vector<size_t> clocking;
  for (size_t k = 0; k + 1 < ports.size(); ++k) {
    if (!ports[k].word && ports[k].port == pc::SEQUENCER_INDEX && ports[k].value == 0x01 &&
        ports[k + 1].port == pc::SEQUENCER_DATA) {
      // Keeps the position of the data byte, not of the index before it, so the checks below can
      // read the mode value straight from the log.
      clocking.push_back(k + 1);
    }
  }
  ASSERT_EQ(clocking.size(), 2u);
  // Bit 5 of the clocking mode register turns the screen off while set.
  EXPECT_TRUE(ports[clocking[0]].value & 0x20);
  EXPECT_FALSE(ports[clocking[1]].value & 0x20);
  for (size_t k = 0; k < ports.size(); ++k) {
    if (ports[k].port == pc::DAC_WRITE_INDEX || ports[k].port == pc::DAC_DATA) {
      EXPECT_GT(k, clocking[0]);
      EXPECT_LT(k, clocking[1]);
    }
  }
  for (int plane = 0; plane < 4; ++plane) {
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      if (machine.VideoByte(plane, static_cast<uint16_t>(offset)) != 0) {
        // FAIL leaves the test at the first byte found, where EXPECT could report up to 262144 of
        // them.
        FAIL() << "plane " << plane << " offset " << offset << " not cleared";
      }
    }
  }
}

TEST_F(InitShadingTest, SetsTheStartAngles) {
  EXPECT_EQ(AngleXY, 0);
  EXPECT_EQ(AngleYZ, 0);
  // 128 is a quarter turn, so the first frame starts with a cosine of 0 and a sine of 32767 in XZ.
  EXPECT_EQ(AngleXZ, 128);
}

}  // namespace
