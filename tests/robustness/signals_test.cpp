// SIGINT and SIGTERM sent to the spin3ds window at random moments of its
// life, from its start-up to the animation: it must always end through the
// program's own shut-down with exit code 0, never hang or crash. During
// start-up it may also die of the signal (before it has set up its
// handlers) or be stopped by spin3ds (a program that never got to its
// keyboard handler and ended in spin3ds's patience); once the program
// animates, every signal must end it through the shut-down.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/folder.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

const std::string kSpin3ds = std::string(SPIN3DS_BINARY_DIR) + "/frontends/window/spin3ds";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";

using support::OnPath;

// Waits until the child's window shows something other than black: the
// program has its handlers in place and animates. False when it did not or
// the child ended first.
bool Animating(const std::string& display, support::Child& child) {
  const std::string command =
      "DISPLAY=" + display + " sh -c 'xwd -silent -id \"$(xdotool search " +
      "--onlyvisible --pid " + std::to_string(child.pid()) + " | head -n 1)\" | " +
      "convert xwd:- -format \"%[fx:maxima>0]\" info: | grep -qx 1' 2>/dev/null";
  return support::WaitUntil([&] { return child.Ended() || system(command.c_str()) == 0; }) &&
         !child.Ended();
}

TEST(Signals, SigintAndSigtermAtRandomMoments) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd") || !OnPath("convert"))
    GTEST_SKIP() << "needs Xvfb, xdotool, xwd and convert";
  if (!fs::exists(kSpin3ds)) GTEST_SKIP() << "spin3ds is not built";
  support::Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  support::TempFolder folder;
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
    support::Child child;
    child.Start({kSpin3ds}, kModelDir, folder.Path("stderr.txt"), {"DISPLAY=" + x.display()});
    ASSERT_GT(child.pid(), 0);
    if (animating && !Animating(x.display(), child)) {
      ADD_FAILURE() << "the window never animated (exit code " << child.exit_code()
                    << "): " << child.Stderr();
      continue;
    }
    // The moment is counted from the start of its stretch: the start of the
    // process, or the first picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(child.pid(), sig);
    const int code = child.Wait();
    const std::string error = child.Stderr();
    if (code == 0) {
      ++shut_down;
    } else if (code == 128 + sig && !animating) {
      ++died_early;  // before spin3ds had its handlers: nothing had started
    } else if (code == 2 && !animating && error.find("did not end within") != std::string::npos) {
      ++stopped;
    } else {
      ADD_FAILURE() << "ended with " << code << ": " << error;
    }
  }
  testing::Test::RecordProperty("cases_signals", kRuns);
  testing::Test::RecordProperty("signals_shut_down", shut_down);
  testing::Test::RecordProperty("signals_died_before_handlers", died_early);
  testing::Test::RecordProperty("signals_stopped_in_start_up", stopped);
}

}  // namespace
