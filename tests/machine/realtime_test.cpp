// Real-time mode against a host that comes back late: host stalls between
// interrupt points (as an oversleep or a preemption would make them) never
// move an event or hide a change of input status 1, and a status poll
// sleeps through its wait instead of reading all the way.
#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <vector>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/clock.h"
#include "pc/virtual/machine.h"
#include "pc/virtual/vga.h"

namespace {

constexpr double kPitHz = pc::PIT_INPUT_HZ;
constexpr double kFrameNs = 1e9 * vpc::kDotsPerFrame / vpc::kDotClockHz;

vpc::Config RealTime() {
  vpc::Config config;
  config.clock = vpc::ClockMode::RealTime;
  return config;
}

void SleepHost(long ns) {
  timespec ts{0, ns};
  nanosleep(&ts, nullptr);
}

// Every few milliseconds of virtual time the host goes away, at an
// interrupt point, for longer than the waits the program makes.
void StallNowAndThen(vpc::Machine& m, uint64_t every_ns, long ns) {
  auto next = std::make_shared<uint64_t>(m.Now() + every_ns);
  m.OnInterruptPoint([next, every_ns, ns](uint64_t now) {
    if (now < *next) return;
    SleepHost(ns);
    *next = now + every_ns;
  });
}

vpc::Machine* machine = nullptr;
std::vector<uint64_t> irq_times;

void RecordingTimerHandler() {
  irq_times.push_back(machine->Now());
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
}

TEST(RealTime, TimerInterruptsKeepTheirEdgesThroughHostStalls) {
  vpc::Machine m(RealTime());
  machine = &m;
  irq_times.clear();
  StallNowAndThen(m, 2500000, 3000000);  // 3 ms: three edges of the 1 kHz timer
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(RecordingTimerHandler));
  pc::DisableInterrupts();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE2);
  pc::OutByte(pc::PIT_CHANNEL0, 1193 & 0xFF);
  pc::OutByte(pc::PIT_CHANNEL0, 1193 >> 8);
  pc::EnableInterrupts();
  while (irq_times.size() < 20) pc::Halt();
  const std::vector<uint64_t> times = irq_times;
  pc::DisableInterrupts();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 0);
  pc::OutByte(pc::PIT_CHANNEL0, 0);
  pc::EnableInterrupts();
  // Each IRQ comes at its own edge, none is merged into a later one.
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), 1193 * 1e9 / kPitHz, 1.0) << i;
  machine = nullptr;
}

TEST(RealTime, ARetracePollSeesEveryRetraceAtItsStartThroughHostStalls) {
  vpc::Machine m(RealTime());
  std::vector<uint64_t> frames;
  m.OnFrame([&](uint64_t, const uint8_t*) { frames.push_back(m.Now()); });
  // 2 ms: far longer than the 64 us the retrace lasts.
  StallNowAndThen(m, 3000000, 2000000);
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::DisableInterrupts();
  std::vector<uint64_t> seen;
  for (int i = 0; i < 12; ++i) {
    while (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) {
    }
    while (!(pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE)) {
    }
    seen.push_back(m.Now());
  }
  pc::EnableInterrupts();
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_NEAR(static_cast<double>(seen[i] - seen[i - 1]), kFrameNs, 1.0) << i;
  // The read that saw the retrace was made at its very start, where the
  // frame was scanned out.
  ASSERT_GE(frames.size(), seen.size());
  EXPECT_EQ(seen.back(), frames.back());
}

TEST(RealTime, AStatusPollSleepsToTheChangeAndReadsItThere) {
  vpc::Machine m(RealTime());
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::DisableInterrupts();
  for (int i = 0; i < 5; ++i) {
    // From the end of retrace the screen stays blank until the next frame.
    while (!(pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE)) {
    }
    while (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) {
    }
    int reads = 0;
    while (pc::InByte(pc::INPUT_STATUS_1) & pc::DISPLAY_OFF) ++reads;
    // Spinning through the 1.1 ms would take thousands of reads.
    EXPECT_LE(reads, 4) << i;
    const uint64_t now = m.Now();
    const uint64_t dots = vpc::TicksAt(now, vpc::kDotClockHz);
    EXPECT_EQ(dots % vpc::kDotsPerFrame, 0u)
        << "the first read of the frame comes at its first dot";
    EXPECT_EQ(now, vpc::TimeOfTick(dots, vpc::kDotClockHz));
  }
  pc::EnableInterrupts();
}

}  // namespace
