// spin3ds: the program on the virtual PC in real time, shown in a window.
// The machine runs on its own thread; this thread owns the window, presents
// each scanned-out frame, types host keys and handles the ways of leaving.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <string>

#include "driver/program.h"
#include "frontends/window/frame_mailbox.h"
#include "frontends/window/frame_stats.h"
#include "frontends/window/key_router.h"
#include "frontends/window/machine_thread.h"
#include "frontends/window/sdl_window.h"
#include "host/command_line.h"
#include "host/png_writer.h"

namespace {

// Exit code for the frontend's own failures, apart from the program's codes.
const int kFrontendFailure = 2;
// How long the program gets to end through its own shut-down once asked.
const auto kLeaveGrace = std::chrono::seconds(2);
// Signals are only noticed between events; frames wake the loop far more
// often than this while the program runs.
const int kEventWaitMs = 50;

volatile sig_atomic_t leave_signal = 0;

void OnLeaveSignal(int) { leave_signal = 1; }

void CatchLeaveSignals() {
  struct sigaction action {};
  action.sa_handler = OnLeaveSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The machine's thread must not take the signals: a signal that interrupts
// its sleeps would only cost a wake-up, but one that lands here is seen at
// once by the loop below.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

// The first free spin3ds-NNNN.png in dir.
std::string ScreenshotPath(const std::string& dir) {
  for (int n = 1;; ++n) {
    char name[32];
    snprintf(name, sizeof name, "spin3ds-%04d.png", n);
    std::filesystem::path path = std::filesystem::path(dir) / name;
    std::error_code code;
    if (!std::filesystem::exists(path, code)) return path.string();
  }
}

void TakeScreenshot(const std::string& dir, const uint8_t* rgb) {
  const std::string path = ScreenshotPath(dir);
  std::string error;
  if (image::WritePng(path, window::kSourceWidth, window::kSourceHeight, rgb, &error))
    fprintf(stderr, "spin3ds: wrote %s\n", path.c_str());
  else
    fprintf(stderr, "spin3ds: screenshot failed: %s\n", error.c_str());
}

struct Options {
  bool fullscreen = false;
  bool stats = false;
  std::string screenshot_dir = ".";
};

const char kDescription[] =
    "Runs spin3ds on the virtual PC in real time and shows it in a window.\n"
    "The program reads OBJMODEL.3DS in the current folder and takes no\n"
    "command line of its own; the options below are the machine's.\n"
    "\n"
    "Keys go to the program as on a PC keyboard; releasing Esc ends it.\n"
    "The machine keeps these for itself:\n"
    "  Alt+Enter  toggle fullscreen\n"
    "  F12        screenshot of the current frame (320x200) as\n"
    "             spin3ds-NNNN.png, the first free number, in the\n"
    "             --screenshot-dir folder\n"
    "Closing the window, Ctrl+C or SIGTERM press and release Esc for you; a\n"
    "program that has not ended 2 s later is stopped.\n"
    "\n"
    "Exit code: the program's (0 when it ends by itself); 2 when spin3ds\n"
    "cannot do its own job (no display, a bad option, a machine failure, a\n"
    "program that would not end).";

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a signal at any moment of start-up still ends the
  // program through its own shut-down rather than the process outright.
  CatchLeaveSignals();
  Options options;
  CLI::App app(kDescription, "spin3ds");
  app.add_flag("--fullscreen", options.fullscreen, "start in fullscreen");
  app.add_option("--screenshot-dir", options.screenshot_dir, "folder for F12 screenshots")
      ->type_name("DIR")
      ->capture_default_str();
  app.add_flag("--stats", options.stats,
               "at the end, print on stderr the frames scanned out, those that "
               "repeated the one before while the model turned, and those "
               "presented or replaced before they could be");
  const int parsed = host::ParseCommandLine(app, argc, argv, kFrontendFailure);
  if (parsed >= 0) return parsed;

  std::string error;
  std::unique_ptr<window::Window> win = window::Window::Open("spin3ds", options.fullscreen, &error);
  if (!win) {
    fprintf(stderr, "spin3ds: no display to open a window on (%s); spin3ds-record runs without one\n",
                error.c_str());
    return kFrontendFailure;
  }

  vpc::Config config;
  config.clock = vpc::ClockMode::RealTime;
  config.root_dir = "";  // the current folder, where OBJMODEL.3DS is
  config.hash_frames = false;  // frames are shown, not compared
  window::FrameMailbox mailbox;
  window::MachineThread machine(config, &mailbox, &window::Window::Wake);
  {
    SignalsBlocked blocked;
    machine.Start(ProgramMain);
  }
  const auto started = std::chrono::steady_clock::now();

  window::KeyRouter keys;
  window::PresentStats presented;
  static uint8_t frame[window::kFrameBytes] = {};
  uint64_t sequence = 0;
  bool leaving = false;
  std::chrono::steady_clock::time_point leave_deadline;
  auto leave = [&] {
    if (leaving) return;
    leaving = true;
    leave_deadline = std::chrono::steady_clock::now() + kLeaveGrace;
    machine.Leave();
  };

  while (!machine.Finished()) {
    for (window::HostEvent e = win->Wait(kEventWaitMs); e.kind != window::HostEvent::kNothing;
         e = win->Poll()) {
      if (e.kind == window::HostEvent::kClose) leave();
      if (e.kind != window::HostEvent::kKey) continue;
      window::RoutedKey routed = keys.Route(e.usage, e.pressed, e.repeat, e.alt_held);
      if (routed.hotkey == window::HotKey::kToggleFullscreen) win->ToggleFullscreen();
      if (routed.hotkey == window::HotKey::kScreenshot) TakeScreenshot(options.screenshot_dir, frame);
      machine.Type(routed.bytes);
    }
    if (leave_signal) leave();
    if (leaving && !machine.Finished() && std::chrono::steady_clock::now() > leave_deadline) {
      fprintf(stderr, "spin3ds: the program did not end within 2 s of Esc; stopping it\n");
      fflush(stderr);
      _exit(kFrontendFailure);
    }
    if (uint64_t s = mailbox.TakeNewerThan(sequence, frame)) {
      sequence = s;
      win->Present(frame);
      presented.Presented(s);
    }
  }

  vpc::RunResult result = machine.Join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  win.reset();
  fwrite(result.stdout_text.data(), 1, result.stdout_text.size(), stdout);
  fflush(stdout);
  if (options.stats)
    fprintf(stderr, "%s\n", window::StatsLine(machine.stats(), presented, seconds).c_str());
  if (!result.failure.empty()) {
    fprintf(stderr, "spin3ds: the virtual PC stopped the program: %s\n", result.failure.c_str());
    return kFrontendFailure;
  }
  return result.exit_code;
}
