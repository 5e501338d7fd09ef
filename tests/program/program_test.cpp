// The whole program on the virtual PC: start-up, frame loop and shut-down,
// the machine given back on every way out, and determinism of the frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tests/support/folder.h"
#include "tests/support/given_back.h"
#include "tools/modelgen/fixtures.h"

namespace {

using support::ExpectMachineGivenBack;

// A scratch folder holding the given model file as OBJMODEL.3DS.
class ModelFolder : public support::TempFolder {
 public:
  ModelFolder() = default;
  explicit ModelFolder(const std::vector<uint8_t>& model) { Put("OBJMODEL.3DS", model); }
  explicit ModelFolder(const std::string& model_path) { Copy(model_path, "OBJMODEL.3DS"); }
};

// A scene as a modelling program saves it: a camera object, then a box,
// then the keyframer.
std::vector<uint8_t> SceneModel() { return models::SceneFile("camera_beside_mesh"); }

const std::string kBundledModel = std::string(SPIN3DS_SOURCE_DIR) + "/models/default/OBJMODEL.3DS";

// Runs the program until it has displayed `frames` frames, then lets the
// machine press and release Esc. `fault_frame` raises a run-time error.
vpc::RunResult RunProgram(const std::string& folder, uint64_t frames, uint64_t fault_frame = 0,
                          size_t port_write_log_limit = vpc::Config().port_write_log_limit) {
  vpc::Config config;
  config.root_dir = folder;
  config.port_write_log_limit = port_write_log_limit;
  config.isolate = true;
  config.run_error = pc::Exit;
  vpc::Machine machine(config);
  machine.OnFrame([&machine, frames, fault_frame](uint64_t n, const uint8_t*) {
    if (n == frames) machine.PressEsc();
    if (n == fault_frame) machine.RaiseRunError(200);
  });
  return machine.Run(ProgramMain);
}

TEST(Program, RunsUntilEscIsReleasedAndGivesTheMachineBack) {
  ModelFolder folder(SceneModel());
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
  ModelFolder folder(kBundledModel);
  const vpc::RunResult logged = RunProgram(folder.path(), 300, 0, SIZE_MAX);
  const vpc::RunResult unlogged = RunProgram(folder.path(), 300, 0, 0);
  EXPECT_EQ(unlogged.virtual_ns, logged.virtual_ns);
  EXPECT_EQ(unlogged.bios_ticks, logged.bios_ticks);
  EXPECT_EQ(unlogged.frame_hashes, logged.frame_hashes);
}

TEST(Program, RunTimeErrorMidAnimationRestoresTheMachine) {
  ModelFolder folder(SceneModel());
  const vpc::RunResult r = RunProgram(folder.path(), 1000, 30);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_LT(r.frames, 40u);
  ExpectMachineGivenBack(r);
}

TEST(Program, MissingModelEndsBeforeTheDisplayIsTouched) {
  ModelFolder folder;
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
  ModelFolder folder(kBundledModel);
  const vpc::RunResult r = RunProgram(folder.path(), 620);
  ASSERT_GE(r.frame_hashes.size(), 620u);
  struct Expected {
    size_t frame;
    uint64_t hash;
  };
  const Expected expected[] = {
      {1, 0x9ebf9a6ec921bb25},   {2, 0x9ebf9a6ec921bb25},  {5, 0x65cd29c51e5be2a1},
      {6, 0x049c325b85f2ba06},   {99, 0x14ff6e2e7ea754f4}, {511, 0xf4460ef35d08c354},
      {512, 0x0f6cdf1d5da56f32},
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
