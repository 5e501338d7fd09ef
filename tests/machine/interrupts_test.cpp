// The interrupt controller, the keyboard controller and the BIOS handlers,
// driven through their ports: priority and nesting, end-of-interrupt
// balance, the scancode queue with its acknowledge, and the BIOS buffer.
#include <gtest/gtest.h>

#include <string>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/inspect.h"

namespace {

vpc::InspectedMachine* machine = nullptr;
std::string events;

void ProgramPit(uint16_t count) {
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, count & 0xFF);
  pc::OutByte(pc::PIT_CHANNEL0, count >> 8);
}

// Mode 0 without a count: OUT goes low and stays there, so no IRQ 0 follows.
// (Reprogramming mode 3 would raise one if it found OUT low.)
void StopPit() { pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE0); }

void AcknowledgeKey() {
  uint8_t control = pc::InByte(pc::KEYBOARD_CONTROL);
  pc::OutByte(pc::KEYBOARD_CONTROL, control | pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::KEYBOARD_CONTROL, control & ~pc::KEYBOARD_ACKNOWLEDGE);
}

// IRQ 1: takes the byte as the program's handler does.
void KeyHandler() {
  events += 'k';
  pc::InByte(pc::KEYBOARD_DATA);
  AcknowledgeKey();
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
}

// IRQ 0 that enables interrupts before its end of interrupt, so a keyboard
// IRQ can only come in after the EOI.
void NestingTimerHandler() {
  events += 'a';
  pc::EnableInterrupts();
  events += 'b';
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  events += 'c';
  StopPit();  // one IRQ 0 is enough
}

void PlainTimerHandler() {
  events += 't';
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  StopPit();
}

// Holds interrupts off until an IRQ 0 and a key byte are both pending.
void MakeBothPending(vpc::InspectedMachine& m) {
  pc::DisableInterrupts();
  ProgramPit(2);
  m.QueueKey(m.Now(), 0x1E);
  for (int i = 0; i < 100; ++i) pc::InByte(0x80);
  ASSERT_EQ(pc::InByte(pc::PIC_COMMAND) & 3, 3) << "both requests latched";
}

TEST(Pic, TimerGoesFirstAndTheKeyWaitsForItsEndOfInterrupt) {
  vpc::InspectedMachine m{vpc::Config()};
  machine = &m;
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(KeyHandler));

  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(PlainTimerHandler));
  events.clear();
  MakeBothPending(m);
  pc::EnableInterrupts();
  EXPECT_EQ(events, "tk");

  // Interrupts enabled inside the timer handler let the key in only once
  // the timer's EOI has left nothing above it in service.
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(NestingTimerHandler));
  events.clear();
  MakeBothPending(m);
  pc::EnableInterrupts();
  EXPECT_EQ(events, "abkc");
  EXPECT_TRUE(m.CheckContract().eoi_balanced);

  // An EOI with nothing in service unbalances the tally.
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  EXPECT_FALSE(m.CheckContract().eoi_balanced);
  machine = nullptr;
}

void ForgetfulTimerHandler() { events += 'f'; }

TEST(Pic, AnIrqWithoutEndOfInterruptStaysInServiceAndBlocksItsLevel) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(ForgetfulTimerHandler));
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(KeyHandler));
  events.clear();
  pc::DisableInterrupts();
  ProgramPit(100);
  pc::EnableInterrupts();
  m.QueueKey(m.Now() + 1000000, 0x1E);
  for (int i = 0; i < 30000; ++i) pc::InByte(0x80);  // 3 ms: many timer periods
  EXPECT_EQ(events, "f") << "neither a second IRQ 0 nor the lower IRQ 1";
  EXPECT_FALSE(m.CheckContract().eoi_balanced);
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  EXPECT_EQ(events.substr(0, 2), "ff");
  ProgramPit(0);
}

// What a host asks the machine: which handlers the program has put in
// place, and where the CPU is (in a handler, which IRQ, how many so far).
std::string seen_inside;
void ObservedTimerHandler() {
  seen_inside = std::to_string(machine->InterruptDepth()) + " " +
                std::to_string(machine->IrqsInService()) + " " +
                std::to_string(machine->InterruptsServed());
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  ProgramPit(0);
}

TEST(Machine, AnswersWhatHandlersAreInPlaceAndWhereTheCpuIs) {
  vpc::InspectedMachine m{vpc::Config()};
  machine = &m;
  EXPECT_FALSE(m.TimerHandlerInstalled());
  EXPECT_FALSE(m.KeyboardHandlerInstalled());
  const pc::FarPtr bios_timer = pc::GetVector(pc::TIMER_VECTOR);
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(ObservedTimerHandler));
  EXPECT_TRUE(m.TimerHandlerInstalled());
  EXPECT_FALSE(m.KeyboardHandlerInstalled());
  const uint64_t served = m.InterruptsServed();
  ProgramPit(100);
  pc::Halt();
  EXPECT_EQ(seen_inside, "1 1 " + std::to_string(served + 1));
  EXPECT_EQ(m.InterruptDepth(), 0);
  EXPECT_EQ(m.IrqsInService(), 0);
  pc::SetVector(pc::TIMER_VECTOR, bios_timer);
  EXPECT_FALSE(m.TimerHandlerInstalled());
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(KeyHandler));
  EXPECT_TRUE(m.KeyboardHandlerInstalled());
  machine = nullptr;
}

TEST(Kbc, BytesEnterOneAtATimeAfterReadAndAcknowledge) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::DisableInterrupts();
  const uint64_t t0 = m.Now();
  m.QueueKey(t0 + 500000, 0x9E);  // queued out of order: sorted by time
  m.QueueKey(t0, 0x1E);
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_STATUS) & 1, 1);
  EXPECT_EQ(pc::InByte(pc::PIC_COMMAND) & 2, 2) << "IRQ 1 requested";
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_DATA), 0x1E);
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_STATUS) & 1, 0);
  // Not acknowledged: the next byte cannot enter, even once its time came.
  while (m.Now() < t0 + 600000) pc::InByte(0x80);
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_DATA), 0x1E);
  AcknowledgeKey();
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_DATA), 0x9E);
  AcknowledgeKey();
  // An acknowledged byte before its time: the buffer waits for it.
  m.QueueKey(m.Now() + 200000, 0x2C);
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_STATUS) & 1, 0);
  while (m.Now() < t0 + 900000) pc::InByte(0x80);
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_DATA), 0x2C);
  AcknowledgeKey();
  // Polled with interrupts off: requested, never in service.
  EXPECT_EQ(pc::InByte(pc::PIC_COMMAND) & 2, 2);
  pc::OutByte(pc::PIC_COMMAND, 0x0B);
  EXPECT_EQ(pc::InByte(pc::PIC_COMMAND), 0);
}

TEST(Bios, KeyboardHandlerBuffersMakeCodesOnly) {
  vpc::InspectedMachine m{vpc::Config()};
  const uint8_t bytes[] = {0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8, 0x01, 0x81};
  for (uint8_t b : bytes) m.QueueKey(m.Now(), b);
  for (int i = 0; i < 200; ++i) pc::InByte(0x80);
  EXPECT_EQ(m.BiosKeysBuffered(), 3u);  // 1Eh, 48h, 01h
  for (int i = 0; i < 20; ++i) m.QueueKey(m.Now(), 0x10);
  for (int i = 0; i < 400; ++i) pc::InByte(0x80);
  EXPECT_EQ(m.BiosKeysBuffered(), 16u) << "a full buffer drops keys";
  EXPECT_TRUE(m.CheckContract().eoi_balanced);
}

TEST(Bios, PressEscQueuesMakeAndBreakNow) {
  vpc::InspectedMachine m{vpc::Config()};
  pc::DisableInterrupts();
  m.PressEsc();
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_DATA), 0x01);
  AcknowledgeKey();
  EXPECT_EQ(pc::InByte(pc::KEYBOARD_DATA), 0x81);
  AcknowledgeKey();
}

}  // namespace
