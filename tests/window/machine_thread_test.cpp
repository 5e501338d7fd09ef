// The window's machine thread asked to leave while the program is still
// starting: Esc waits for the program's own keyboard handler rather than
// going to the BIOS, which would swallow it.
#include <gtest/gtest.h>

#include <atomic>

#include "frontends/window/frame_mailbox.h"
#include "frontends/window/machine_thread.h"
#include "pc/platform.h"
#include "pc/ports.h"

namespace {

std::atomic<bool> asked_to_leave{false};
volatile uint8_t last_key = 0;

void KeyHandler() {
  last_key = pc::InByte(pc::KEYBOARD_DATA);
  const uint8_t control = pc::InByte(pc::KEYBOARD_CONTROL);
  pc::OutByte(pc::KEYBOARD_CONTROL, control | pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::KEYBOARD_CONTROL, control & ~pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
}

// Takes over the keyboard a while after the machine has been asked to
// leave, then ends with 0 on the release of Esc, or 1 when none came.
void ListensLate() {
  while (!asked_to_leave.load()) pc::InByte(0x80);
  for (int i = 0; i < 1000; ++i) pc::InByte(0x80);  // the BIOS still listens
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(KeyHandler));
  for (int i = 0; i < 100000 && last_key != 0x81; ++i) pc::InByte(0x80);
  pc::Exit(last_key == 0x81 ? 0 : 1);
}

TEST(MachineThread, LeaveBeforeTheProgramListensWaitsForItsHandler) {
  asked_to_leave.store(false);
  last_key = 0;
  window::FrameMailbox mailbox;
  window::MachineThread machine(vpc::Config(), window::Pace::kRealTime, &mailbox, [] {});
  machine.Start(ListensLate);
  machine.Leave();
  asked_to_leave.store(true);
  const vpc::RunResult result = machine.Join();
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.exit_code, 0) << "the program never saw Esc released";
}

}  // namespace
