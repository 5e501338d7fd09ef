// SIGINT and SIGTERM sent to the spin3ds window at random moments of its
// life, from its start-up to the animation: it must always end through the
// program's own shut-down with exit code 0 (or, before it has set up its
// handlers, die of the signal itself), never hang, crash or be stopped.
// Once its window is open every signal must end it through the shut-down.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kSpin3ds = std::string(SPIN3DS_BINARY_DIR) + "/frontends/window/spin3ds";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";

bool OnPath(const char* tool) {
  return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A private X server for the runs; it picks a free display itself.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    if (read(fds[0], number, sizeof number - 1) > 0) display_ = std::string(":") + number;
    close(fds[0]);
    while (!display_.empty() && (display_.back() == '\n')) display_.pop_back();
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Whether the process has mapped a window within 10 s.
bool WindowShown(const std::string& display, pid_t pid) {
  const std::string command = "DISPLAY=" + display + " xdotool search --onlyvisible --pid " +
                              std::to_string(pid) + " >/dev/null 2>&1";
  for (int i = 0; i < 200; ++i) {
    if (system(command.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Signals, SigintAndSigtermAtRandomMoments) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  if (!fs::exists(kSpin3ds)) GTEST_SKIP() << "spin3ds is not built";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  support::TempFolder folder;
  std::mt19937 random(6);
  int shut_down = 0, died_early = 0;
  const int kRuns = 16;
  for (int run = 0; run < kRuns; ++run) {
    const int sig = run % 2 ? SIGTERM : SIGINT;
    // The first half come at any moment of start-up, where the odd cases
    // are; the second half once the window is open, at a random moment of
    // the program's start-up or animation, when the signal must be caught.
    const bool after_window = run >= kRuns / 2;
    const int delay_ms = static_cast<int>(random() % (after_window ? 800 : 300));
    SCOPED_TRACE(std::string(sig == SIGINT ? "SIGINT" : "SIGTERM") + " after " +
                 std::to_string(delay_ms) + " ms");
    support::Child child;
    child.Start({kSpin3ds}, kModelDir, folder.Path("stderr.txt"), {"DISPLAY=" + x.display()});
    ASSERT_GT(child.pid(), 0);
    if (after_window) {
      ASSERT_TRUE(WindowShown(x.display(), child.pid()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(child.pid(), sig);
    const int code = child.Wait(5.0);
    if (code == 0) {
      ++shut_down;
    } else if (code == 128 + sig && !after_window) {
      ++died_early;  // before spin3ds had its handlers: nothing had started
    } else {
      ADD_FAILURE() << "ended with " << code << ": " << child.Stderr();
    }
  }
  testing::Test::RecordProperty("cases_signals", kRuns);
  testing::Test::RecordProperty("signals_shut_down", shut_down);
  testing::Test::RecordProperty("signals_died_before_handlers", died_early);
  EXPECT_GE(shut_down, kRuns / 2);
}

}  // namespace
