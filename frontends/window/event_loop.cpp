// The loop on the window's thread: events until each host refresh, then the
// frame the pacing picks; a dropped model ends the run and starts the next.
#include "frontends/window/event_loop.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "driver/program.h"
#include "frontends/run/model.h"
#include "frontends/window/frame_mailbox.h"
#include "frontends/window/frame_stats.h"
#include "frontends/window/machine_thread.h"
#include "host/png_writer.h"

namespace window {
namespace {

// How long the program gets to end once asked, beyond the machine's own
// patience (ten seconds of its clock, kept by the run layer): a wall-clock
// minute for a machine that stopped taking its interrupt points at all.
const auto kLeaveWallPatience = std::chrono::seconds(60);

// The give-up of the machine's patience after Esc, on its thread.
[[noreturn]] void GiveUp(const char* within) {
  fprintf(stderr, "spin3ds: the program did not end within %s of Esc; stopping it\n", within);
  fflush(stderr);
  _exit(kFrontendFailure);
}

volatile sig_atomic_t leave_signal = 0;

void OnLeaveSignal(int) { leave_signal = 1; }

// The machine's thread must not take the signals: a signal that interrupts
// its sleeps would only cost a wake-up, but one that lands here is seen at
// once by the loop.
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

// The frame last presented; static for its size.
uint8_t frame[kFrameBytes];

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

}  // namespace

void CatchLeaveSignals() {
  struct sigaction action {};
  action.sa_handler = OnLeaveSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

std::string WindowTitle(const std::string& model, const std::string& note) {
  std::string title = "spin3ds \u2014 " + model;
  if (!note.empty()) title += " \u2014 " + note;
  return title;
}

// One run of the program: its machine, the frames it hands over and the
// pacing of them. A dropped model starts a new one.
struct Session {
  FrameMailbox mailbox;
  Pacer pacer;
  MachineThread machine;

  Session(const vpc::Config& config, Pace pace)
      : pacer(pace, FrameMailbox::kHeld), machine(config, pace, &mailbox, &Window::Wake, [] {
          GiveUp("10 s of the machine's clock");
        }) {
    SignalsBlocked blocked;
    machine.Start(ProgramMain);
  }
};

EventLoop::EventLoop(Window* window, const vpc::Config& config, const LoopOptions& options)
    : win_(window), config_(config), options_(options), source_(options.as_is, &Window::Wake) {}

EventLoop::~EventLoop() = default;

void EventLoop::Start(const convert::Served& model, const std::string& title) {
  config_.mapped_files.clear();
  config_.memory_files.clear();
  run::Offer(model, &config_);
  model_title_ = title;
  note_.clear();
  ShowTitle();
  leaving_ = false;
  session_.reset();  // one machine at a time
  session_.reset(new Session(config_, options_.pace));
}

void EventLoop::Leave() {
  if (leaving_) return;
  leaving_ = true;
  leave_wall_ = std::chrono::steady_clock::now();
  session_->machine.Leave();
}

void EventLoop::StopIfPatienceRanOut() {
  if (!leaving_ || session_->machine.Finished()) return;
  if (std::chrono::steady_clock::now() - leave_wall_ >= kLeaveWallPatience) GiveUp("a minute");
}

void EventLoop::TakeScreenshot() {
  const std::string path = ScreenshotPath(options_.screenshot_dir);
  std::string error;
  if (image::WritePng(path, pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, frame, &error))
    fprintf(stderr, "spin3ds: wrote %s\n", path.c_str());
  else
    fprintf(stderr, "spin3ds: screenshot failed: %s\n", error.c_str());
}

void EventLoop::Handle(const HostEvent& e) {
  switch (e.kind) {
    case HostEvent::kClose:
      next_model_.reset();
      Leave();
      break;
    case HostEvent::kDrop:
      if (leaving_) break;
      if (!source_.Start(e.path))
        fprintf(stderr, "spin3ds: still busy with the last file dropped; drop it again later\n");
      break;
    case HostEvent::kKey: {
      const host::RoutedKey routed = keys_.Route(e.usage, e.pressed, e.repeat, e.alt_held);
      if (routed.hotkey == host::HotKey::kToggleFullscreen) win_->ToggleFullscreen();
      if (routed.hotkey == host::HotKey::kScreenshot) TakeScreenshot();
      session_->machine.Type(routed.bytes);
      break;
    }
    default: break;
  }
}

// A dropped file once it is ready: the program restarts on it, or one line
// says why not and the program goes on.
void EventLoop::TakeConverted() {
  std::optional<convert::Served> done = source_.Take();
  if (!done) return;
  if (!done->ok) {
    note_ = done->line + "; drop a mesh file (OBJ, STL, PLY, glTF, 3DS) on the window";
    fprintf(stderr, "spin3ds: %s\n", note_.c_str());
    return;
  }
  if (done->converted) fprintf(stderr, "spin3ds: %s\n", done->line.c_str());
  if (leaving_) return;
  next_model_ = *done;
  next_title_ =
      done->converted ? done->line : std::filesystem::path(done->path).filename().string();
  Leave();
}

// The title names the model shown, and what the window is doing with a
// dropped file or why it could not show it.
void EventLoop::ShowTitle() {
  const std::string title = WindowTitle(model_title_, source_.Busy() ? source_.Doing() : note_);
  if (title != shown_title_) win_->SetTitle(shown_title_ = title);
}

vpc::RunResult EventLoop::Run() {
  Start(options_.model.empty() ? convert::Served() : convert::ServeAsIs(options_.model),
        options_.model_title);
  if (!options_.convert_first.empty())
    source_.Start(options_.convert_first, options_.convert_verdict);
  started_ = std::chrono::steady_clock::now();
  // The pacing's refreshes: the display's vertical blanks where presenting
  // waits for them, a clock at the display's rate where it cannot. A blank
  // is asked for three quarters of a refresh after the last, so that the
  // choice of frame comes as late as it can and still makes that blank.
  const auto refresh = std::chrono::nanoseconds(1000000000 / win_->RefreshHz());
  const bool vsync = win_->WaitsForVsync();
  auto next_refresh = std::chrono::steady_clock::now() + refresh;
  for (;;) {
    if (session_->machine.Finished()) {
      const vpc::RunResult result = session_->machine.Join();
      fwrite(result.stdout_text.data(), 1, result.stdout_text.size(), stdout);
      fflush(stdout);
      if (!next_model_ || !result.failure.empty()) return result;
      const convert::Served model = *next_model_;
      next_model_.reset();
      Start(model, next_title_);
    }
    // Events until the refresh is due.
    for (auto now = std::chrono::steady_clock::now();
         now < next_refresh && !session_->machine.Finished();
         now = std::chrono::steady_clock::now()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_refresh - now);
      for (HostEvent e = win_->Wait(static_cast<int>(wait.count())); e.kind != HostEvent::kNothing;
           e = win_->Poll())
        Handle(e);
      if (leave_signal) {
        next_model_.reset();
        Leave();
      }
    }
    TakeConverted();
    ShowTitle();
    StopIfPatienceRanOut();
    session_->pacer.ScannedOut(session_->mailbox.Latest());
    const uint64_t chosen = session_->pacer.Refresh();
    if (chosen && session_->mailbox.Take(chosen, frame)) {
      shown_ = true;
      win_->Present(frame);
    } else if (vsync && shown_) {
      win_->Present(frame);  // the same again, to meet the blank
    }
    const auto now = std::chrono::steady_clock::now();
    next_refresh = vsync ? now + refresh * 3 / 4 : next_refresh + refresh;
    if (next_refresh < now) next_refresh = now + refresh;  // the host fell behind
  }
}

std::string EventLoop::StatsLine() const {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const std::string how =
      std::string(options_.pace == Pace::kHost ? "paced by the host" : "real time") + ", " +
      std::to_string(win_->RefreshHz()) + " Hz, through the " + win_->PathName();
  return window::StatsLine(session_->machine.stats(), session_->pacer, seconds, how);
}

}  // namespace window
