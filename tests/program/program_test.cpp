// The whole program on the virtual PC: start-up, frame loop and shut-down,
// the machine given back on every way out, and determinism of the frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "driver/program.h"
#include "hw/hw.h"
#include "pc/platform.h"
#include "pc/virtual/clock.h"
#include "pc/virtual/machine.h"
#include "pc/virtual/pit.h"

namespace fs = std::filesystem;

namespace {

// A folder holding the given model as OBJMODEL.3DS (or nothing).
class ModelFolder {
 public:
  explicit ModelFolder(const std::string& model) {
    dir_ = fs::temp_directory_path() / ("spin3ds-program-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter_++));
    fs::create_directories(dir_);
    if (!model.empty()) fs::copy_file(model, dir_ / "OBJMODEL.3DS");
  }
  ~ModelFolder() { fs::remove_all(dir_); }
  std::string path() const { return dir_.string(); }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};


std::string SharedModel(const char* name) {
  return std::string(SPIN3DS_SOURCE_DIR) + "/../shared/models/real/" + name;
}

// Runs the program until it has displayed `frames` frames, then lets the
// machine press and release Esc. `fault_frame` raises a run-time error.
vpc::RunResult RunProgram(const std::string& folder, uint64_t frames, uint64_t fault_frame = 0,
                          size_t port_write_log_limit = vpc::Config().port_write_log_limit) {
  vpc::Config config;
  config.root_dir = folder;
  config.port_write_log_limit = port_write_log_limit;
  config.isolate = true;
  vpc::Machine machine(config);
  machine.OnFrame([&machine, frames, fault_frame](uint64_t n, const uint8_t*) {
    if (n == frames) machine.PressEsc();
    if (n == fault_frame) machine.RaiseRunError(200);
  });
  return machine.Run(ProgramMain);
}

// A timer interrupt that counts a frame tick, and a wait that tests the
// count and then halts with interrupts on.
void CountFrameTick() {
  FrameTicks = static_cast<uint16_t>(FrameTicks + 1);
  pc::OutByte(0x20, 0x20);
}
void WaitWithPlainHalt() {
  while (FrameTicks == 0) pc::Halt();
  FrameTicks = 0;
}

// The tick falls due between the wait's test of FrameTicks and its HLT: the
// last access before the wait ends just short of it. Served before a plain
// HLT, it leaves that HLT to sleep to the next tick, a whole period late.
TEST(Program, FrameTickWaitWakesForATickJustBeforeItsHalt) {
  struct Case { const char* what; void (*wait)(); bool wakes_at_the_tick; };
  const Case cases[] = {{"the program's wait", WaitForFrameTick, true},
                        {"test, then plain HLT", WaitWithPlainHalt, false}};
  const uint16_t period = 1193;  // PIT clocks: 1 ms
  for (const Case& c : cases) {
    vpc::Machine m{vpc::Config()};
    pc::SetVector(8, pc::InterruptEntry(CountFrameTick));
    pc::DisableInterrupts();
    pc::OutByte(0x43, 0x34);  // channel 0, mode 2
    pc::OutByte(0x40, period & 0xFF);
    pc::OutByte(0x40, period >> 8);
    const uint64_t due = vpc::TimeOfTick(vpc::TicksAt(m.Now(), vpc::kPitInputHz) + period, vpc::kPitInputHz);
    pc::EnableInterrupts();
    FrameTicks = 0;
    while (m.Now() + vpc::Config().port_cost_ns < due) pc::InByte(0x80);
    ASSERT_EQ(FrameTicks, 0) << c.what;
    c.wait();
    EXPECT_EQ(m.Now() < due + 500000, c.wakes_at_the_tick) << c.what << ": woke " << m.Now() - due << " ns after the tick";
    EXPECT_EQ(FrameTicks, 0) << c.what;
  }
}

void ExpectMachineGivenBack(const vpc::RunResult& r) {
  EXPECT_TRUE(r.contract.vector8_restored);
  EXPECT_TRUE(r.contract.vector9_restored);
  EXPECT_TRUE(r.contract.pit_restored);
  EXPECT_TRUE(r.contract.text_mode);
  EXPECT_TRUE(r.contract.eoi_balanced);
  EXPECT_TRUE(r.contract.interrupts_enabled);
}

TEST(Program, RunsUntilEscIsReleasedAndGivesTheMachineBack) {
  ModelFolder folder(SharedModel("RotatingCube.3DS"));
  const vpc::RunResult r = RunProgram(folder.path(), 700);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.frames, 700u);
  ASSERT_EQ(r.frame_hashes.size(), 700u);
  ExpectMachineGivenBack(r);
  EXPECT_EQ(r.bios_keys_buffered, 0u);
  // The clock keeps running through chaining, a little below 18.2 Hz.
  const double seconds = static_cast<double>(r.virtual_ns) / 1e9;
  EXPECT_NEAR(r.bios_ticks / seconds, 17.8, 0.3);

  const vpc::RunResult again = RunProgram(folder.path(), 700);
  EXPECT_EQ(again.frame_hashes, r.frame_hashes);
}

// Without a port log most of the draw loop's sequencer writes take the
// machine's short path; with every write logged none does. Time, ticks
// and frames must not tell the two apart.
TEST(Program, UnloggedPortWritesKeepTheRunExact) {
  ModelFolder folder(std::string(SPIN3DS_SOURCE_DIR) + "/models/default/OBJMODEL.3DS");
  const vpc::RunResult logged = RunProgram(folder.path(), 300, 0, SIZE_MAX);
  const vpc::RunResult unlogged = RunProgram(folder.path(), 300, 0, 0);
  EXPECT_EQ(unlogged.virtual_ns, logged.virtual_ns);
  EXPECT_EQ(unlogged.bios_ticks, logged.bios_ticks);
  EXPECT_EQ(unlogged.frame_hashes, logged.frame_hashes);
}

TEST(Program, RunTimeErrorMidAnimationRestoresTheMachine) {
  ModelFolder folder(SharedModel("RotatingCube.3DS"));
  const vpc::RunResult r = RunProgram(folder.path(), 1000, 30);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_LT(r.frames, 40u);
  ExpectMachineGivenBack(r);
}

TEST(Program, MissingModelEndsBeforeTheDisplayIsTouched) {
  ModelFolder folder("");
  const vpc::RunResult r = RunProgram(folder.path(), 10);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_text, "Cannot open OBJMODEL.3DS.\r\n");
  EXPECT_FALSE(r.video_mode_changed);
  EXPECT_EQ(r.frames, 0u);
  ExpectMachineGivenBack(r);
}

}  // namespace

namespace {

// Any change of a single pixel of the bundled model's animation shows here.
// Frames 1 to 4 are the blank screen of start-up; the first pass shows at 5
// (calibration leaves a tick counted, so the first pass does not wait).
TEST(Program, FrameHashesOfTheBundledModel) {
  ModelFolder folder(std::string(SPIN3DS_SOURCE_DIR) + "/models/default/OBJMODEL.3DS");
  const vpc::RunResult r = RunProgram(folder.path(), 620);
  ASSERT_GE(r.frame_hashes.size(), 620u);
  struct Expected { size_t frame; uint64_t hash; };
  const Expected expected[] = {
      {1, 0x9ebf9a6ec921bb25}, {2, 0x9ebf9a6ec921bb25},
      {5, 0x65cd29c51e5be2a1}, {6, 0x049c325b85f2ba06}, {99, 0x14ff6e2e7ea754f4},
      {511, 0xf4460ef35d08c354}, {512, 0x0f6cdf1d5da56f32},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(r.frame_hashes[e.frame - 1], e.hash) << "frame " << e.frame;
  }
  // One pass per frame and a motion of 512 passes: the picture repeats.
  for (size_t frame = 5; frame + 512 <= 620; ++frame) {
    ASSERT_EQ(r.frame_hashes[frame - 1], r.frame_hashes[frame - 1 + 512]) << "frame " << frame;
  }
}

}  // namespace
