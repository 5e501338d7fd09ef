// SIGINT and SIGTERM sent to the spin3ds window at random moments of its
// life, from its start-up to the animation: it must always end through the
// program's own shut-down with exit code 0, never hang or crash. During
// start-up it may also die of the signal (before it has set up its
// handlers) or be stopped by spin3ds (a host too slow for the program to
// get to its keyboard handler and end within 2 s); once the program
// animates, every signal must end it through the shut-down.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kSpin3ds = std::string(SPIN3DS_BINARY_DIR) + "/frontends/window/spin3ds";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";
// How long the test waits for a window or an exit before it calls it
// missing: far beyond what a loaded host takes.
const auto kPatience = std::chrono::seconds(60);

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
    // Read up to the newline: Xvfb writes it on its own and dies if the pipe
    // is closed before then.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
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

// Whether the process has ended; its exit code, or 128 + the signal that
// killed it, then goes to *code.
bool Ended(pid_t pid, int* code) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Polls until done() holds or kPatience has passed; whether it held.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The exit code, or -1 (and the process stopped) when it did not end.
int WaitFor(pid_t pid) {
  int code = -1;
  if (!WaitUntil([&] { return Ended(pid, &code); })) Stop(pid);
  return code;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the process's window shows something other than black: the
// program has its handlers in place and animates. False when it did not,
// with the exit code in *code when the process ended first (else -1).
bool Animating(const std::string& display, pid_t pid, int* code) {
  *code = -1;
  const std::string command = "DISPLAY=" + display + " sh -c 'xwd -silent -id \"$(xdotool search " +
                              "--onlyvisible --pid " + std::to_string(pid) + " | head -n 1)\" | " +
                              "convert xwd:- -format \"%[fx:maxima>0]\" info: | grep -qx 1' 2>/dev/null";
  return WaitUntil([&] { return Ended(pid, code) || system(command.c_str()) == 0; }) && *code == -1;
}

TEST(Signals, SigintAndSigtermAtRandomMoments) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd") || !OnPath("convert"))
    GTEST_SKIP() << "needs Xvfb, xdotool, xwd and convert";
  if (!fs::exists(kSpin3ds)) GTEST_SKIP() << "spin3ds is not built";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const std::string errors = testing::TempDir() + "spin3ds-signals-" + std::to_string(getpid());
  std::mt19937 random(6);
  int shut_down = 0, died_early = 0, stopped = 0;
  const int kRuns = 16;
  for (int run = 0; run < kRuns; ++run) {
    const int sig = run % 2 ? SIGTERM : SIGINT;
    // The first half come at any moment of start-up, where the odd cases
    // are; the second half at a moment of the program's first half second
    // of animation.
    const bool animating = run >= kRuns / 2;
    const int delay_ms = static_cast<int>(random() % (animating ? 500 : 300));
    SCOPED_TRACE(std::string(sig == SIGINT ? "SIGINT" : "SIGTERM") + " after " +
                 std::to_string(delay_ms) + " ms");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", x.display().c_str(), 1);
      if (chdir(kModelDir.c_str()) != 0) _exit(127);
      if (!freopen(errors.c_str(), "w", stderr)) _exit(127);
      execl(kSpin3ds.c_str(), kSpin3ds.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    int code = -1;
    if (animating && !Animating(x.display(), pid, &code)) {
      if (code == -1) Stop(pid);
      ADD_FAILURE() << "the window never animated (exit code " << code << "): " << Contents(errors);
      continue;
    }
    // The moment is counted from the start of its stretch: the start of the
    // process, or the first picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, sig);
    code = WaitFor(pid);
    const std::string error = Contents(errors);
    if (code == 0) {
      ++shut_down;
    } else if (code == 128 + sig && !animating) {
      ++died_early;  // before spin3ds had its handlers: nothing had started
    } else if (code == 2 && !animating && error.find("did not end within 2 s") != std::string::npos) {
      ++stopped;
    } else {
      ADD_FAILURE() << "ended with " << code << ": " << error;
    }
  }
  fs::remove(errors);
  testing::Test::RecordProperty("cases_signals", kRuns);
  testing::Test::RecordProperty("signals_shut_down", shut_down);
  testing::Test::RecordProperty("signals_died_before_handlers", died_early);
  testing::Test::RecordProperty("signals_stopped_in_start_up", stopped);
}

}  // namespace
