// spin3ds: the program on the virtual PC, shown in a window. The machine
// runs on its own thread; this thread owns the window, presents the frames
// the pacing picks at each host refresh, types host keys, restarts the
// program on a dropped model and handles the ways of leaving.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <strings.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "driver/program.h"
#include "frontends/window/frame_mailbox.h"
#include "frontends/window/frame_stats.h"
#include "frontends/window/key_router.h"
#include "frontends/window/machine_thread.h"
#include "frontends/window/model_source.h"
#include "frontends/window/pacer.h"
#include "frontends/window/sdl_window.h"
#include "host/command_line.h"
#include "host/png_writer.h"

namespace {

// Exit code for the frontend's own failures, apart from the program's codes.
const int kFrontendFailure = 2;
// How long the program gets to end through its own shut-down once asked.
const auto kLeaveGrace = std::chrono::seconds(2);
// The name the program opens its model under.
const char kModelName[] = "OBJMODEL.3DS";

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
  std::string pace = "real";
  std::string model;
  bool as_is = false;
};

const char kDescription[] =
    "Runs spin3ds on the virtual PC and shows it in a window. The program\n"
    "reads OBJMODEL.3DS in the current folder (or the --model file, or a\n"
    "file dropped on the window, which restarts it on that file) and takes\n"
    "no command line of its own; the options below are the machine's. With\n"
    "no OBJMODEL.3DS there and no --model, the bundled model is shown.\n"
    "A --model or dropped file that the program does not take as it is\n"
    "(another mesh format, or a 3DS file past its limits) is converted\n"
    "first, as spin3ds-convert does; one line on stderr and in the title\n"
    "says what was done, or why the file cannot be shown, and the window\n"
    "goes on with what it showed. --as-is serves the files unchanged.\n"
    "\n"
    "Pacing: --pace=real runs the machine in real time, its 70.086 Hz frames\n"
    "thinned evenly to the display's refresh rate (never two dropped in a\n"
    "row); --pace=host presents every frame exactly once, one per refresh,\n"
    "so the spin runs at the display's rate instead.\n"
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

// Whether the current folder holds the model, under any case as DOS sees it.
bool ModelHere() {
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(".", code))
    if (strcasecmp(entry.path().filename().c_str(), kModelName) == 0) return true;
  return false;
}

// The model that comes with spin3ds: in the data folder beside an installed
// executable, or else in the source tree it was built from.
std::string BundledModel() {
  std::error_code code;
  const std::filesystem::path bin =
      std::filesystem::read_symlink("/proc/self/exe", code).parent_path();
  for (const std::filesystem::path& path :
       {bin / SPIN3DS_DATA_FROM_BIN / kModelName, std::filesystem::path(SPIN3DS_SOURCE_MODEL)}) {
    if (std::filesystem::is_regular_file(path, code)) return path.lexically_normal().string();
  }
  return "";
}

// The line a served file gets on stderr and in the title: what was done,
// or why it cannot be shown and what to do.
std::string ModelLine(const convert::Served& served) {
  if (served.ok && !served.converted) return "spin3ds";
  const std::string line =
      served.ok ? served.line
                : served.line + "; drop a mesh file (OBJ, STL, PLY, glTF, 3DS) on the window";
  fprintf(stderr, "spin3ds: %s\n", line.c_str());
  return "spin3ds - " + line;
}

// One run of the program: its machine, the frames it hands over and the
// pacing of them. A dropped model starts a new one.
struct Session {
  window::FrameMailbox mailbox;
  window::Pacer pacer;
  window::MachineThread machine;

  Session(const vpc::Config& config, window::Pace pace)
      : pacer(pace, window::FrameMailbox::kHeld),
        machine(config, pace, &mailbox, &window::Window::Wake) {
    SignalsBlocked blocked;
    machine.Start(ProgramMain);
  }
};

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
  app.add_option("--pace", options.pace,
                 "real: the machine's own 70.086 Hz; host: one frame per refresh")
      ->type_name("real|host")
      ->check(CLI::IsMember({"real", "host"}))
      ->capture_default_str();
  app.add_option("--model", options.model, "serve FILE to the program as its OBJMODEL.3DS")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  app.add_flag("--as-is", options.as_is,
               "serve --model and dropped files unchanged, even when the program will "
               "refuse them");
  app.add_flag("--stats", options.stats,
               "at the end, print on stderr the frames scanned out, those that "
               "repeated the one before while the model turned, and those "
               "presented, dropped and shown twice, with the longest run of drops");
  const int parsed = host::ParseCommandLine(app, argc, argv, kFrontendFailure);
  if (parsed >= 0) return parsed;
  const window::Pace pace = options.pace == "host" ? window::Pace::kHost : window::Pace::kRealTime;

  // A --model file the program would refuse is converted once the window
  // is up, as a dropped one is; what there is shows meanwhile.
  std::string model = options.model;
  const bool convert_model = !model.empty() && !options.as_is && !convert::TakenAsIs(model);
  if (convert_model) model.clear();
  if (model.empty() && !ModelHere()) {
    model = BundledModel();
    if (!model.empty() && !convert_model)
      fprintf(stderr, "spin3ds: no %s here; showing the bundled one, %s\n", kModelName,
              model.c_str());
  }

  std::string error;
  std::unique_ptr<window::Window> win = window::Window::Open("spin3ds", options.fullscreen, &error);
  if (!win) {
    fprintf(stderr,
            "spin3ds: no display to open a window on (%s); spin3ds-record runs without one\n",
            error.c_str());
    return kFrontendFailure;
  }

  vpc::Config config;
  config.clock = vpc::ClockMode::RealTime;
  config.root_dir = "";        // the current folder, where OBJMODEL.3DS is
  config.hash_frames = false;  // frames are shown, not compared
  auto serve = [&](const std::string& path) {
    config.mapped_files.clear();
    if (!path.empty()) config.mapped_files[kModelName] = std::filesystem::absolute(path).string();
  };
  serve(model);
  std::unique_ptr<Session> session(new Session(config, pace));
  const auto started = std::chrono::steady_clock::now();

  // The pacing's refreshes: the display's vertical blanks where presenting
  // waits for them, a clock at the display's rate where it cannot. A blank
  // is asked for three quarters of a refresh after the last, so that the
  // choice of frame comes as late as it can and still makes that blank.
  const auto refresh = std::chrono::nanoseconds(1000000000 / win->RefreshHz());
  const bool vsync = win->WaitsForVsync();
  auto next_refresh = std::chrono::steady_clock::now() + refresh;

  window::ModelSource source(options.as_is, &window::Window::Wake);
  if (convert_model) source.Start(options.model);
  // The served model's file lives as long as serving does.
  convert::Served serving, next_serving;
  std::string title = "spin3ds", shown_title = title;
  window::KeyRouter keys;
  static uint8_t frame[window::kFrameBytes] = {};
  bool shown = false;  // frame holds a presented picture
  bool leaving = false;
  std::string next_model;  // a dropped file, run once this run has ended
  std::chrono::steady_clock::time_point leave_deadline;
  auto leave = [&] {
    if (leaving) return;
    leaving = true;
    leave_deadline = std::chrono::steady_clock::now() + kLeaveGrace;
    session->machine.Leave();
  };
  auto handle = [&](const window::HostEvent& e) {
    switch (e.kind) {
      case window::HostEvent::kClose:
        next_model.clear();
        leave();
        break;
      case window::HostEvent::kDrop:
        if (leaving) break;
        if (!source.Start(e.path))
          fprintf(stderr, "spin3ds: still busy with the last file dropped; drop it again later\n");
        break;
      case window::HostEvent::kKey: {
        window::RoutedKey routed = keys.Route(e.usage, e.pressed, e.repeat, e.alt_held);
        if (routed.hotkey == window::HotKey::kToggleFullscreen) win->ToggleFullscreen();
        if (routed.hotkey == window::HotKey::kScreenshot)
          TakeScreenshot(options.screenshot_dir, frame);
        session->machine.Type(routed.bytes);
        break;
      }
      default: break;
    }
  };

  vpc::RunResult result;
  for (;;) {
    if (session->machine.Finished()) {
      result = session->machine.Join();
      fwrite(result.stdout_text.data(), 1, result.stdout_text.size(), stdout);
      fflush(stdout);
      if (next_model.empty() || !result.failure.empty()) break;
      serve(next_model);
      serving = next_serving;
      next_model.clear();
      leaving = false;
      session.reset();  // one machine at a time
      session.reset(new Session(config, pace));
    }
    // Events until the refresh is due.
    for (auto now = std::chrono::steady_clock::now();
         now < next_refresh && !session->machine.Finished();
         now = std::chrono::steady_clock::now()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_refresh - now);
      for (window::HostEvent e = win->Wait(static_cast<int>(wait.count()));
           e.kind != window::HostEvent::kNothing; e = win->Poll())
        handle(e);
      if (leave_signal) {
        next_model.clear();
        leave();
      }
    }
    // A dropped file once it is ready: the program restarts on it, or the
    // line says why not and the program goes on.
    if (std::optional<convert::Served> done = source.Take()) {
      title = ModelLine(*done);
      if (done->ok && !leaving) {
        next_serving = *done;
        next_model = done->path;
        leave();
      }
    }
    const std::string now_title = source.Busy() ? "spin3ds - " + source.Doing() : title;
    if (now_title != shown_title) win->SetTitle(shown_title = now_title);
    if (leaving && !session->machine.Finished() &&
        std::chrono::steady_clock::now() > leave_deadline) {
      fprintf(stderr, "spin3ds: the program did not end within 2 s of Esc; stopping it\n");
      fflush(stderr);
      _exit(kFrontendFailure);
    }
    session->pacer.ScannedOut(session->mailbox.Latest());
    const uint64_t chosen = session->pacer.Refresh();
    if (chosen && session->mailbox.Take(chosen, frame)) {
      shown = true;
      win->Present(frame);
    } else if (vsync && shown) {
      win->Present(frame);  // the same again, to meet the blank
    }
    const auto now = std::chrono::steady_clock::now();
    next_refresh = vsync ? now + refresh * 3 / 4 : next_refresh + refresh;
    if (next_refresh < now) next_refresh = now + refresh;  // the host fell behind
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string how =
      std::string(pace == window::Pace::kHost ? "paced by the host" : "real time") + ", " +
      std::to_string(win->RefreshHz()) + " Hz, through the " + win->PathName();
  win.reset();
  if (options.stats)
    fprintf(stderr, "%s\n",
            window::StatsLine(session->machine.stats(), session->pacer, seconds, how).c_str());
  if (!result.failure.empty()) {
    fprintf(stderr, "spin3ds: the virtual PC stopped the program: %s\n", result.failure.c_str());
    return kFrontendFailure;
  }
  return result.exit_code;
}
