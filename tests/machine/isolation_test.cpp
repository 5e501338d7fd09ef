// Isolated runs, whichever way their child starts (a fork of this process,
// or a fresh start of its executable while other threads run): the result of
// a run in this process, a failure that says so when the child never ends,
// no descriptor of the parent's in the child, and no child once the parent
// has gone.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tests/support/processes.h"

namespace {

enum class Start { Fork, Fresh };
const struct {
  const char* name;
  Start start;
} kStarts[] = {{"fork", Start::Fork}, {"fresh start", Start::Fresh}};

std::unique_ptr<support::OtherThread> ThreadsFor(Start start) {
  return start == Start::Fresh ? std::make_unique<support::OtherThread>() : nullptr;
}

// Draws a few frames and says what a file served from memory holds.
void ReadingProgram() {
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  for (uint16_t i = 0; i < 8; ++i) {
    pc::VideoWriteByte(static_cast<uint16_t>(321 * i), static_cast<uint8_t>(i + 1));
    pc::Halt();
  }
  pc::FileHandle file;
  char text[64] = {};
  if (pc::OpenFile("SERVED.TXT", &file)) {
    const int32_t n = pc::ReadFile(file, text, sizeof text - 1);
    if (n > 0) text[n] = '\0';
    pc::CloseFile(file);
  }
  pc::BiosSetMode(pc::VIDEO_MODE_TEXT);
  pc::WriteLine(text);
  pc::Exit(3);
}

void NeverEndingProgram() {
  for (;;) pause();
}

// Says on the standard output that it has started, then waits for ever.
void StalledProgram() {
  if (write(1, "\n", 1) != 1) _exit(1);
  NeverEndingProgram();
}

vpc::Config Settings(bool isolate) {
  vpc::Config config;
  config.isolate = isolate;
  config.run_error = pc::Exit;
  config.port_cost_ns = 250;
  const std::string served = "served from memory";
  config.memory_files["served.txt"] =
      std::make_shared<const std::vector<uint8_t>>(served.begin(), served.end());
  return config;
}

TEST(IsolatedRun, EitherStartGivesTheResultOfARunInThisProcess) {
  vpc::RunResult here;
  {
    vpc::Machine machine(Settings(false));
    here = machine.Run(ReadingProgram);
  }
  ASSERT_EQ(here.stdout_text, "served from memory\r\n");
  ASSERT_GT(here.frames, 0u);
  for (const auto& way : kStarts) {
    SCOPED_TRACE(way.name);
    const auto threads = ThreadsFor(way.start);
    vpc::Machine machine(Settings(true));
    const vpc::RunResult r = machine.Run(ReadingProgram);
    EXPECT_EQ(r.failure, here.failure);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.stdout_text, here.stdout_text);
    EXPECT_EQ(r.frames, here.frames);
    EXPECT_EQ(r.frame_hashes, here.frame_hashes);
    EXPECT_EQ(r.bios_ticks, here.bios_ticks);
    EXPECT_EQ(r.virtual_ns, here.virtual_ns);
    EXPECT_EQ(r.contract.text_mode, here.contract.text_mode);
    EXPECT_EQ(r.contract.pit_restored, here.contract.pit_restored);
    EXPECT_EQ(r.video_mode_changed, here.video_mode_changed);
  }
}

TEST(IsolatedRun, AChildThatNeverEndsIsKilledAtTheDeadline) {
  for (const auto& way : kStarts) {
    SCOPED_TRACE(way.name);
    const auto threads = ThreadsFor(way.start);
    vpc::Config config = Settings(true);
    config.isolate_seconds = 1;
    vpc::Machine machine(config);
    const vpc::RunResult r = machine.Run(NeverEndingProgram);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.failure, "the isolated run took longer than the limit of 1 seconds");
    // Reaped: this process has no child left, ended or not.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

TEST(IsolatedRun, AStalledChildHoldsOnlyItsOwnDescriptorsAndDiesWithItsParent) {
  for (const auto& way : kStarts) {
    SCOPED_TRACE(way.name);
    const support::StalledChild child = support::WatchStalledChild([&](int report_fd) {
      dup2(report_fd, 1);  // where the child says it has started
      const auto threads = ThreadsFor(way.start);
      vpc::Machine machine(Settings(true));
      machine.Run(StalledProgram);
    });
    ASSERT_GT(child.pid, 0) << "the child never started";
    EXPECT_EQ(child.first_argument == "/proc/self/exe", way.start == Start::Fresh);
    EXPECT_EQ(child.held.size(), 1u) << "beyond its standard streams, only its result's pipe";
    EXPECT_FALSE(child.held_parents_pipe);
    EXPECT_TRUE(child.ended_with_parent);
  }
}

}  // namespace
