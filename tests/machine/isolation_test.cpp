// Isolated runs, whichever way their child starts (a fork of this process,
// or a fresh start of its executable while other threads run): the result of
// a run in this process, a failure that says so when the child never ends,
// no descriptor of the parent's in the child, and no child once the parent
// has gone.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tests/support/command.h"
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

// Says its process id on the standard output, then waits for ever.
void StalledProgram() {
  char line[32];
  const int n = snprintf(line, sizeof line, "%d\n", static_cast<int>(getpid()));
  if (write(1, line, static_cast<size_t>(n)) != n) _exit(1);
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

// The first line of fd, read within the tests' patience; empty if none came.
std::string LineFrom(int fd) {
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(support::kPatience * 1000)) <= 0) return "";
    if (read(fd, &c, 1) != 1) return "";
    line += c;
  }
  return line;
}

std::string FirstArgument(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string argument;
  std::getline(in, argument, '\0');
  return argument;
}

TEST(IsolatedRun, AStalledChildHoldsOnlyItsOwnDescriptorsAndDiesWithItsParent) {
  for (const auto& way : kStarts) {
    SCOPED_TRACE(way.name);
    // A pipe of the test's that any child would inherit, were it not closed.
    int leak[2], report[2];
    ASSERT_EQ(pipe(leak), 0);
    ASSERT_EQ(pipe(report), 0);
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      // The isolated run's parent; its child says its id on this stdout.
      dup2(report[1], 1);
      const auto threads = ThreadsFor(way.start);
      vpc::Machine machine(Settings(true));
      machine.Run(StalledProgram);
      _exit(0);
    }
    close(report[1]);
    const std::string line = LineFrom(report[0]);
    close(report[0]);
    ASSERT_FALSE(line.empty()) << "the stalled child never said its id";
    const pid_t child = static_cast<pid_t>(std::stol(line));

    EXPECT_EQ(FirstArgument(child) == "/proc/self/exe", way.start == Start::Fresh);
    const std::vector<std::string> held = support::DescriptorsBeyondStdio(child);
    EXPECT_EQ(held.size(), 1u) << "beyond its standard streams, only its result's pipe";
    for (const std::string& name : held) {
      EXPECT_NE(name, support::DescriptorName(leak[0]));
      EXPECT_NE(name, support::DescriptorName(leak[1]));
    }
    close(leak[0]);
    close(leak[1]);

    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    EXPECT_TRUE(support::WaitUntil([&] { return support::Ended(child); }))
        << "the child outlived its parent";
  }
}

}  // namespace
