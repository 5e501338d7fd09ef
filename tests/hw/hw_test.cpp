// The hardware layer on the virtual PC: frame timer calibration and periods,
// the keyboard handler's byte rules through the real port sequence, page
// flipping, clears and blanking.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw.h"
#include "pc/ports.h"
#include "pc/virtual/inspect.h"

namespace {

// Puts the display module back as the program starts, for the next test.
void ResetDisplay() {
  SetTextMode();
  DrawPage = 0x0000;
  ShownPage = 0x4000;
  LastShownPage = 0x8000;
  pc::SetExitHead(nullptr);
}

vpc::Config Headless() {
  vpc::Config config;
  config.clock = vpc::ClockMode::Deterministic;
  return config;
}

TEST(FrameTimer, CalibrationMeasuresTheVirtualRefreshPeriod) {
  vpc::InspectedMachine machine(Headless());
  pc::DisableInterrupts();
  uint16_t measured = MeasureRefreshPeriod();
  pc::EnableInterrupts();
  // Twice the PIT input clocks of one 70.086 Hz refresh.
  EXPECT_NEAR(measured, 34049, 2);
  EXPECT_NEAR(CalibrateTimerPeriod(), 16598, 1);
}

TEST(FrameTimer, FixedPeriodsFromTicksPerFrame) {
  struct Case {
    uint16_t ticks;
    uint16_t period;
  };
  const Case cases[] = {{1, 16745}, {2, 8222}, {3, 5381}};
  for (const Case& c : cases) {
    vpc::InspectedMachine machine(Headless());
    TicksPerFrame = c.ticks;
    HardwareInit();
    InstallTimer();
    EXPECT_EQ(TimerPeriod, c.period) << "TicksPerFrame " << c.ticks;
    RemoveTimer();
    TicksPerFrame = 0;
  }
}

TEST(FrameTimer, CalibratedTimerTicksOncePerRetraceAndGivesTheClockBack) {
  vpc::InspectedMachine machine(Headless());
  HardwareInit();
  const pc::FarPtr bios_vector = pc::GetVector(pc::TIMER_VECTOR);
  InstallTimer();
  EXPECT_NEAR(TimerPeriod, 16598, 1);
  // A pair's second control word comes two frames after its first, when the
  // first's square wave of 65536 counts is low: it raises IRQ 0, which the
  // handler counts as a tick after the pair without disturbing it.
  EXPECT_EQ(FrameTicks, 1);
  FrameTicks = 0;
  const uint64_t start = machine.Now();
  uint16_t ticks = 0;
  while (ticks < 70) {
    pc::Halt();
    ticks = static_cast<uint16_t>(ticks + FrameTicks);
    FrameTicks = 0;
  }
  // 70 frame ticks take one second of a 70.086 Hz display.
  EXPECT_NEAR(static_cast<double>(machine.Now() - start) / 1e9, 70 / 70.086, 0.002);
  RemoveTimer();
  RemoveTimer();  // a second removal does nothing
  EXPECT_EQ(pc::GetVector(pc::TIMER_VECTOR), bios_vector);
  EXPECT_FALSE(TimerInstalled);
}

TEST(FrameTimer, ChainingCallsThePreviousHandlerOnSignedOverflow) {
  vpc::InspectedMachine machine(Headless());
  HardwareInit();
  InstallTimer();
  // Frame ticks until the accumulator crosses 8000h: one BIOS tick per
  // 65536 counts of programmed period.
  ChainAccumulator = 0x7000;
  FrameTicks = 0;
  while (FrameTicks == 0) pc::Halt();
  EXPECT_EQ(ChainAccumulator, static_cast<uint16_t>(0x7000 + TimerPeriod));
  RemoveTimer();
}

struct KeyCase {
  const char* what;
  std::vector<uint8_t> bytes;
  char last_key;
  uint8_t skip_count;
};

TEST(Keyboard, ByteRulesThroughThePorts) {
  const KeyCase cases[] = {
      {"Esc pressed", {0x01}, 0, 0},
      {"Esc released", {0x01, 0x81}, 'e', 0},
      {"E released", {0x92}, 'E', 0},
      {"grey up pressed", {0xE0, 0x48}, 0, 0},
      {"grey up released", {0xE0, 0xC8}, ' ', 0},
      {"pause make half", {0xE1, 0x1D, 0x45}, 0, 0},
      {"whole pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0, 0},
      {"E1 while skipping", {0xE1, 0x1D, 0xE1}, 0, 3},
      {"release of 7Fh", {0x92, 0xFF}, 0, 0},
      {"release never pressed", {0x9E}, 'A', 0},
      {"later release wins", {0x81, 0x92}, 'E', 0},
  };
  for (const KeyCase& c : cases) {
    vpc::InspectedMachine machine(Headless());
    HardwareInit();
    const pc::FarPtr bios_vector = pc::GetVector(pc::KEYBOARD_VECTOR);
    InstallKeyboard();
    for (uint8_t b : c.bytes) machine.QueueKey(machine.Now(), b);
    for (int i = 0; i < 20; ++i) pc::Halt();
    EXPECT_EQ(LastKey, c.last_key) << c.what;
    EXPECT_EQ(SkipCount, c.skip_count) << c.what;
    RemoveKeyboard();
    EXPECT_EQ(pc::GetVector(pc::KEYBOARD_VECTOR), bios_vector) << c.what;
  }
}

TEST(Keyboard, ScancodeTableCharacters) {
  EXPECT_EQ(ScancodeTable[0x01], 'e');
  EXPECT_EQ(ScancodeTable[0x0D], '=');
  EXPECT_EQ(ScancodeTable[0x10], 'Q');
  EXPECT_EQ(ScancodeTable[0x28], '`');
  EXPECT_EQ(ScancodeTable[0x29], '\\');
  EXPECT_EQ(ScancodeTable[0x35], '/');
  EXPECT_EQ(ScancodeTable[0x7B], ' ');
  for (int s = 0x7C; s < 0x80; ++s) EXPECT_EQ(ScancodeTable[s], 0);
}

TEST(Keyboard, RemoveHandlersGivesTheTimerBackFirst) {
  vpc::InspectedMachine machine(Headless());
  HardwareInit();
  RemoveHandlers();  // nothing installed: no effect
  const pc::FarPtr v8 = pc::GetVector(pc::TIMER_VECTOR), v9 = pc::GetVector(pc::KEYBOARD_VECTOR);
  TicksPerFrame = 1;
  InstallHandlers();
  EXPECT_EQ(LastKey, 0);
  RemoveTimer();
  EXPECT_EQ(pc::GetVector(pc::TIMER_VECTOR), v8);
  EXPECT_NE(pc::GetVector(pc::KEYBOARD_VECTOR), v9);
  RemoveHandlers();
  EXPECT_EQ(pc::GetVector(pc::KEYBOARD_VECTOR), v9);
  TicksPerFrame = 0;
}

TEST(Display, FlipsCycleThroughThreePages) {
  vpc::InspectedMachine machine(Headless());
  InitModeX();
  EXPECT_EQ(RowOffsetTable[199], 15920);
  EXPECT_EQ(RowOffsetTable[240], 19200);
  machine.ClearPortWrites();
  const uint16_t starts[] = {0x0000, 0x8000, 0x4000, 0x0000};
  for (uint16_t start : starts) {
    FlipPages();
    const auto& writes = machine.PortWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, (start & 0xFF00) | 0x0C);
    EXPECT_EQ(writes[1].value, ((start & 0xFF) << 8) | 0x0D);
    EXPECT_EQ(ShownPage, start);
    machine.ClearPortWrites();
  }
  EXPECT_EQ(DrawPage, 0x8000);
  EXPECT_EQ(LastShownPage, 0x4000);
  ResetDisplay();
}

TEST(Display, ClearDrawPageClearsOnlyItsPage) {
  vpc::InspectedMachine machine(Headless());
  InitModeX();
  // Fill everything with 0xFF, then clear the page at 8000h.
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0F02);
  for (uint32_t o = 0; o < 0x10000; o += 2) pc::VideoWriteWord(static_cast<uint16_t>(o), 0xFFFF);
  DrawPage = 0x8000;
  ClearDrawPage();
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(machine.VideoByte(plane, 0x7FFF), 0xFF);
    EXPECT_EQ(machine.VideoByte(plane, 0x8000), 0x00);
    EXPECT_EQ(machine.VideoByte(plane, 0xBE7F), 0x00);
    EXPECT_EQ(machine.VideoByte(plane, 0xBE80), 0xFF);
  }
  ResetDisplay();
}

TEST(Display, BlankingRestoresTheClockingModeRegister) {
  vpc::InspectedMachine machine(Headless());
  InitModeX();
  pc::OutByte(pc::SEQUENCER_INDEX, 0x01);
  const uint8_t before = pc::InByte(pc::SEQUENCER_DATA);
  ScreenOff();
  pc::OutByte(pc::SEQUENCER_INDEX, 0x01);
  EXPECT_EQ(pc::InByte(pc::SEQUENCER_DATA), before | 0x20);
  ScreenOn();
  pc::OutByte(pc::SEQUENCER_INDEX, 0x01);
  EXPECT_EQ(pc::InByte(pc::SEQUENCER_DATA), before);
  ResetDisplay();
}

}  // namespace
