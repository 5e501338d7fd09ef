// The program's wait for a frame tick against the CPU's halt: an interrupt
// served just before a HLT does not end it, so only a wait that enables
// interrupts immediately before its HLT wakes for such a tick.
#include <gtest/gtest.h>

#include "driver/program.h"
#include "hw/hw.h"
#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/clock.h"
#include "pc/virtual/machine.h"

namespace {

// A timer interrupt that counts a frame tick, and a wait that tests the
// count and then halts with interrupts on.
void CountFrameTick() {
  FrameTicks = static_cast<uint16_t>(FrameTicks + 1);
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
}
void WaitWithPlainHalt() {
  while (FrameTicks == 0) pc::Halt();
  FrameTicks = 0;
}

// The tick falls due between the wait's test of FrameTicks and its HLT: the
// last access before the wait ends just short of it. Served before a plain
// HLT, it leaves that HLT to sleep to the next tick, a whole period late.
TEST(FrameTickWait, WakesForATickJustBeforeItsHalt) {
  struct Case {
    const char* what;
    void (*wait)();
    bool wakes_at_the_tick;
  };
  const Case cases[] = {{"the program's wait", WaitForFrameTick, true},
                        {"test, then plain HLT", WaitWithPlainHalt, false}};
  const uint16_t period = 1193;  // PIT clocks: 1 ms
  for (const Case& c : cases) {
    vpc::Machine m{vpc::Config()};
    pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(CountFrameTick));
    pc::DisableInterrupts();
    pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE2);
    pc::OutByte(pc::PIT_CHANNEL0, period & 0xFF);
    pc::OutByte(pc::PIT_CHANNEL0, period >> 8);
    const uint64_t due =
        vpc::TimeOfTick(vpc::TicksAt(m.Now(), pc::PIT_INPUT_HZ) + period, pc::PIT_INPUT_HZ);
    pc::EnableInterrupts();
    FrameTicks = 0;
    while (m.Now() + vpc::Config().port_cost_ns < due) pc::InByte(0x80);
    ASSERT_EQ(FrameTicks, 0) << c.what;
    c.wait();
    EXPECT_EQ(m.Now() < due + 500000, c.wakes_at_the_tick)
        << c.what << ": woke " << m.Now() - due << " ns after the tick";
    EXPECT_EQ(FrameTicks, 0) << c.what;
  }
}

}  // namespace
