// Timing seen through the ports: the PIT's latched mode-3 read-back and its
// IRQ 0 period, the BIOS tick rate at the start-up rate, and the vertical
// retrace in input status 1 on the 70.086 Hz mode 13h timing.
#include <gtest/gtest.h>

#include <vector>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/inspect.h"

namespace {

constexpr double kPitHz = pc::PIT_INPUT_HZ;
constexpr double kFrameNs = 800.0 * 449 * 1e9 / 25175000.0;  // 14.268 ms
constexpr double kLineNs = 800.0 * 1e9 / 25175000.0;         // 31.78 us

vpc::InspectedMachine* machine = nullptr;
std::vector<uint64_t> irq_times;

void CountingTimerHandler() {
  irq_times.push_back(machine->Now());
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
}

void ProgramPit(uint16_t count) {
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, count & 0xFF);
  pc::OutByte(pc::PIT_CHANNEL0, count >> 8);
}

// From now on IRQ 0 times of m go to irq_times; interrupts are left off with
// channel 0 counting count in mode 3.
void CountIrqs(vpc::InspectedMachine& m, uint16_t count) {
  machine = &m;
  irq_times.clear();
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(CountingTimerHandler));
  pc::DisableInterrupts();
  ProgramPit(count);
}

uint16_t LatchedCount() {
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_LATCH_CHANNEL0);
  uint8_t low = pc::InByte(pc::PIT_CHANNEL0);
  uint8_t high = pc::InByte(pc::PIT_CHANNEL0);
  return static_cast<uint16_t>(high << 8 | low);
}

TEST(Pit, LatchedModeThreeCountFallsByTwoPerInputClock) {
  vpc::Config config;
  config.port_cost_ns = 1000;
  vpc::InspectedMachine m(config);
  pc::DisableInterrupts();
  ProgramPit(0);  // 65536
  uint64_t start = m.Now();
  uint16_t first = LatchedCount();  // latched one access (1 us) after the start
  EXPECT_NEAR(65536 - first, 2 * 1000 * kPitHz / 1e9, 2.1);
  // A latch holds its value however long the reads wait.
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_LATCH_CHANNEL0);
  uint64_t latched_at = m.Now();
  for (int i = 0; i < 100; ++i) pc::InByte(0x80);
  uint8_t latched_low = pc::InByte(pc::PIT_CHANNEL0);  // the low byte comes first
  uint16_t latched = static_cast<uint16_t>(latched_low | pc::InByte(pc::PIT_CHANNEL0) << 8);
  double clocks = (latched_at - start) * kPitHz / 1e9;
  EXPECT_NEAR(65536 - latched, 2 * clocks, 2.1);
  // A new count restarts the countdown from that count.
  ProgramPit(1000);
  uint16_t restarted = LatchedCount();
  EXPECT_LE(restarted, 1000);
  EXPECT_GE(restarted, 1000 - 2 * 3);
  // In mode 3 each half period reloads the count: it never falls below 2.
  for (int i = 0; i < 2000; ++i) {
    uint16_t v = LatchedCount();
    ASSERT_TRUE(v >= 2 && v <= 1000 && v % 2 == 0) << v;
  }
  ProgramPit(0);
  pc::EnableInterrupts();
}

TEST(Pit, IrqZeroComesOncePerPeriodFromTheCompletedCount) {
  vpc::InspectedMachine m{vpc::Config()};
  CountIrqs(m, 20000);
  uint64_t start = m.Now();
  pc::EnableInterrupts();
  while (irq_times.size() < 5) pc::Halt();
  const double period_ns = 20000 * 1e9 / kPitHz;
  EXPECT_NEAR(static_cast<double>(irq_times[0] - start), period_ns, 1000);
  for (size_t i = 1; i < irq_times.size(); ++i)
    EXPECT_NEAR(static_cast<double>(irq_times[i] - irq_times[i - 1]), period_ns, 1.0) << i;
  // A control word stops the count: no IRQ until the count is complete.
  pc::DisableInterrupts();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 0x10);
  pc::EnableInterrupts();
  size_t before = irq_times.size();
  for (int i = 0; i < 400; ++i) pc::InByte(0x80);  // 40 us, longer than 16 clocks
  EXPECT_EQ(irq_times.size(), before);
  pc::OutByte(pc::PIT_CHANNEL0, 0x00);  // 16 clocks
  uint64_t restart = m.Now();
  while (irq_times.size() < before + 1) pc::Halt();
  EXPECT_NEAR(static_cast<double>(irq_times[before] - restart), 16 * 1e9 / kPitHz, 1000);
  EXPECT_FALSE(m.CheckContract().pit_restored);
  ProgramPit(0);
  EXPECT_TRUE(m.CheckContract().pit_restored);
  machine = nullptr;
}

// A control word sets OUT at once, high for every mode but 0: setting a low
// OUT high (in the second half of a mode 3 square wave) is an edge, IRQ 0.
TEST(Pit, AControlWordThatSetsALowOutputHighRaisesIrqZero) {
  struct Case {
    const char* what;
    double into_period;
    uint8_t control;
    bool irq;
  };
  const Case cases[] = {
      {"mode 3 while OUT is high", 0.25, 0x36, false},
      {"mode 3 while OUT is low", 0.75, 0x36, true},
      {"mode 2 while OUT is low", 0.75, 0x34, true},
      {"mode 0 while OUT is low", 0.75, 0x30, false},
  };
  const double period_ns = 20000 * 1e9 / kPitHz;
  for (const Case& c : cases) {
    vpc::InspectedMachine m{vpc::Config()};
    CountIrqs(m, 20000);
    const uint64_t start = m.Now();
    while (m.Now() - start < c.into_period * period_ns) pc::InByte(0x80);
    pc::OutByte(pc::PIT_COMMAND, c.control);
    const uint64_t written = m.Now();
    pc::EnableInterrupts();
    for (int i = 0; i < 100; ++i) pc::InByte(0x80);
    ASSERT_EQ(irq_times.size(), c.irq ? 1u : 0u) << c.what;
    if (c.irq) {
      EXPECT_EQ(irq_times[0], written) << c.what << ": taken at the STI";
    }
    machine = nullptr;
  }
}

TEST(Pit, BiosTicksAtTheStartUpRate) {
  vpc::InspectedMachine m{vpc::Config()};
  while (m.Now() < 2000000000ull) pc::Halt();
  // 18.2 per second from time 0: the 36th tick comes at 1.977 s, and the
  // halt made before 2 s ends with the 37th at 2.032 s.
  EXPECT_EQ(m.BiosTicks(), 37u);
  EXPECT_NEAR(static_cast<double>(m.Now()), 37 * 65536 * 1e9 / kPitHz, 101);  // and its EOI
  EXPECT_TRUE(m.CheckContract().eoi_balanced);
}

TEST(Vga, RetraceBitFollowsTheSeventyHertzFrame) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::DisableInterrupts();
  std::vector<uint64_t> starts, ends;
  bool in_retrace = (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) != 0;
  while (starts.size() < 4) {
    bool now = (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) != 0;
    if (now != in_retrace) (now ? starts : ends).push_back(m.Now());
    in_retrace = now;
  }
  pc::EnableInterrupts();
  // The first retrace starts at line 412 of frame 0.
  EXPECT_NEAR(static_cast<double>(starts[0]), 412 * kLineNs, 100);
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), kFrameNs, 100);
    EXPECT_NEAR(static_cast<double>(ends[i - 1] - starts[i - 1]), 2 * kLineNs, 100);
  }
}

TEST(Vga, CalibrationStyleMeasurementGivesTwiceTheClocksOfAFrame) {
  vpc::InspectedMachine m{vpc::Config()};
  auto wait_retrace_start = [] {
    while (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) {
    }
    while (!(pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE)) {
    }
  };
  pc::DisableInterrupts();
  wait_retrace_start();
  ProgramPit(0);
  wait_retrace_start();
  uint16_t measured = static_cast<uint16_t>(0u - LatchedCount());
  ProgramPit(0);
  pc::EnableInterrupts();
  EXPECT_NEAR(measured, 34049, 3);
}

}  // namespace
