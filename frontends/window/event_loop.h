// The window's event loop: runs the program on its machine thread, presents
// the frames the pacing picks at each host refresh, types host keys, carries
// out the hotkeys, restarts the program on a dropped model (converted first
// when the program would refuse it) and handles the ways of leaving.
#pragma once
#include <stdint.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "frontends/window/model_source.h"
#include "frontends/window/pacer.h"
#include "frontends/window/sdl_window.h"
#include "host/key_router.h"
#include "pc/virtual/machine.h"

namespace window {

// Exit code for the window's own failures, apart from the program's codes.
constexpr int kFrontendFailure = 2;

struct Session;

// Makes Ctrl+C and SIGTERM end the program through its own shut-down. Call
// it first of all, so that a signal at any moment of start-up is caught.
void CatchLeaveSignals();

// The window's title: the program, the model shown and, when there is one,
// a note on it (how it came to be shown, say).
std::string WindowTitle(const std::string& model, const std::string& note);

struct LoopOptions {
  Pace pace = Pace::kRealTime;
  std::string screenshot_dir;  // absolute
  // The file served as it is under the program's model name ("" for the
  // current folder's) and the model's name for the title.
  std::string model;
  std::string model_title;
  // A --model file to convert once the window is up ("" for none), and
  // whether dropped files are served unchanged.
  std::string convert_first;
  run::Verdict convert_verdict;  // the loader's verdict on convert_first
  bool as_is = false;
};

class EventLoop {
 public:
  EventLoop(Window* window, const vpc::Config& config, const LoopOptions& options);
  ~EventLoop();

  // Runs the program, and again on each model dropped on the window, until
  // a run ends with nothing dropped; gives that run's result.
  vpc::RunResult Run();
  // For --stats, after Run.
  std::string StatsLine() const;

 private:
  void Start(const convert::Served& model, const std::string& title);
  void Handle(const HostEvent& e);
  void TakeConverted();
  void ShowTitle();
  void Leave();
  void StopIfPatienceRanOut();
  void TakeScreenshot();

  Window* win_;
  vpc::Config config_;
  LoopOptions options_;
  std::unique_ptr<Session> session_;
  std::chrono::steady_clock::time_point started_;
  host::KeyRouter keys_;
  bool shown_ = false;  // frame_ holds a presented picture
  bool leaving_ = false;
  // A dropped model, run once this run has ended.
  std::optional<convert::Served> next_model_;
  std::string next_title_;
  ModelSource source_;
  std::string model_title_, note_, shown_title_;
  std::chrono::steady_clock::time_point leave_wall_;
};

}  // namespace window
