// spin3ds: the program on the virtual PC, shown in a window. main() reads
// the command line, opens the window and hands both to the event loop
// (event_loop.h), which runs the program until it ends.
#include <stdio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <strings.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "driver/program.h"
#include "frontends/run/model.h"
#include "frontends/window/event_loop.h"
#include "frontends/window/sdl_window.h"
#include "host/command_line.h"

namespace {

// The name the program opens its model under.
const char* const kModelName = MODEL_FILE_NAME;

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
    "  Alt+Enter, F11  toggle fullscreen\n"
    "  F12             screenshot of the current frame (320x200) as\n"
    "                  spin3ds-NNNN.png, the first free number, in the\n"
    "                  --screenshot-dir folder (the current one unless given)\n"
    "Closing the window, Ctrl+C or SIGTERM press and release Esc for you; a\n"
    "program that has not ended 10 s of the machine's time later (or a\n"
    "minute, should the machine stop) is stopped.\n"
    "\n"
    "Exit code: the program's (0 when it ends by itself); 2 when spin3ds\n"
    "cannot do its own job (no display, a bad option, a machine failure, a\n"
    "program that would not end).";

// The current folder's model, under any case as DOS sees it ("" when none).
std::string ModelHere() {
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(".", code))
    if (strcasecmp(entry.path().filename().c_str(), kModelName) == 0)
      return entry.path().filename().string();
  return "";
}

bool WritableFolder(const std::string& dir) {
  std::error_code code;
  return std::filesystem::is_directory(dir, code) && access(dir.c_str(), W_OK) == 0;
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

// Ctrl+C and SIGTERM are caught first of all, so that a signal at any
// moment of start-up still ends the program through its own shut-down
// rather than the process outright: before main and before the shared
// libraries' initialisers, as soon as the dynamic loader hands over.
void CatchLeaveSignalsFirst(int, char**, char**) { window::CatchLeaveSignals(); }
using PreInit = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) const PreInit catch_first = CatchLeaveSignalsFirst;

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app(kDescription, "spin3ds");
  app.add_flag("--fullscreen", options.fullscreen, "start in fullscreen");
  app.add_option("--screenshot-dir", options.screenshot_dir, "folder for F12 screenshots")
      ->type_name("DIR")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& dir) {
            return WritableFolder(dir) ? std::string() : "no folder spin3ds can write to: " + dir;
          },
          "DIR"));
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
  const int parsed = host::ParseCommandLine(app, argc, argv, window::kFrontendFailure);
  if (parsed >= 0) return parsed;

  window::LoopOptions loop;
  loop.pace = options.pace == "host" ? window::Pace::kHost : window::Pace::kRealTime;
  // By its full path, which the message of each screenshot gives.
  std::error_code code;
  loop.screenshot_dir =
      std::filesystem::absolute(options.screenshot_dir, code).lexically_normal().string();
  loop.as_is = options.as_is;
  // A --model file the program would refuse is converted once the window
  // is up, as a dropped one is; what there is shows meanwhile. The verdict
  // goes with it, made once.
  const run::Verdict verdict =
      options.model.empty() ? run::Verdict{true, ""} : run::Judge(options.model, options.as_is);
  if (!verdict.as_is) {
    loop.convert_first = options.model;
    loop.convert_verdict = verdict;
  } else {
    loop.model = options.model;
  }
  loop.model_title = std::filesystem::path(loop.model).filename().string();
  if (loop.model.empty()) loop.model_title = ModelHere();
  if (loop.model_title.empty()) {
    loop.model = BundledModel();
    loop.model_title = loop.model.empty() ? kModelName : "bundled model";
    if (!loop.model.empty() && loop.convert_first.empty())
      fprintf(stderr, "spin3ds: no %s here; showing the bundled one, %s\n", kModelName,
              loop.model.c_str());
  }

  std::string error;
  std::unique_ptr<window::Window> win =
      window::Window::Open(window::WindowTitle(loop.model_title, ""), options.fullscreen, &error);
  if (!win) {
    fprintf(stderr,
            "spin3ds: no display to open a window on (%s); spin3ds-record runs without one\n",
            error.c_str());
    return window::kFrontendFailure;
  }

  vpc::Config config;
  config.clock = vpc::ClockMode::RealTime;
  config.root_dir = "";        // the current folder, where OBJMODEL.3DS is
  config.hash_frames = false;  // frames are shown, not compared
  window::EventLoop events(win.get(), config, loop);
  const vpc::RunResult result = events.Run();

  const std::string stats = options.stats ? events.StatsLine() : "";
  win.reset();
  if (options.stats) fprintf(stderr, "%s\n", stats.c_str());
  if (!result.failure.empty()) {
    fprintf(stderr, "spin3ds: the virtual PC stopped the program: %s\n", result.failure.c_str());
    return window::kFrontendFailure;
  }
  return result.exit_code;
}
