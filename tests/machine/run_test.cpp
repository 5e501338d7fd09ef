// Whole runs on the virtual PC: a small program body that sets mode 13h,
// draws, waits for retraces and ends, run twice for identical results, and
// the ways a run can end (exit, run-time error, machine failure).
#include <gtest/gtest.h>

#include "pc/platform.h"
#include "pc/virtual/machine.h"

namespace {

// Sets mode 13h, turns it unchained, draws a pixel per frame and ends after
// a few halts in text mode.
void DrawingProgram() {
  pc::BiosSetMode(0x13);
  pc::OutWord(0x3C4, 0x0604);
  pc::OutWord(0x3D4, 0x0014);
  pc::OutWord(0x3D4, 0xE317);
  pc::OutByte(0x3C8, 1);
  pc::OutByte(0x3C9, 63);
  pc::OutByte(0x3C9, 32);
  pc::OutByte(0x3C9, 0);
  pc::OutWord(0x3C4, 0x0F02);
  for (int i = 0; i < 40; ++i) {
    pc::VideoWriteByte(static_cast<uint16_t>(80 * i + i / 4), 1);
    pc::Halt();
  }
  pc::BiosSetMode(3);
  pc::WriteLine("done");
  pc::Exit(0);
}

vpc::Config Isolated() {
  vpc::Config config;
  config.isolate = true;
  return config;
}

TEST(Run, TwoIdenticalRunsGiveIdenticalResults) {
  vpc::Machine machine(Isolated());
  vpc::RunResult a = machine.Run(DrawingProgram);
  vpc::RunResult b = machine.Run(DrawingProgram);
  EXPECT_EQ(a.failure, "");
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.stdout_text, "done\r\n");
  EXPECT_GT(a.frames, 0u);
  EXPECT_EQ(a.frames, a.frame_hashes.size());
  EXPECT_EQ(a.frame_hashes, b.frame_hashes);
  EXPECT_EQ(a.virtual_ns, b.virtual_ns);
  EXPECT_EQ(a.bios_ticks, b.bios_ticks);
  EXPECT_TRUE(a.contract.vector8_restored && a.contract.vector9_restored && a.contract.pit_restored &&
              a.contract.text_mode && a.contract.eoi_balanced && a.contract.interrupts_enabled);
}

}  // namespace
