// The built spin3ds under a private Xvfb: it opens its window, shows the
// recorder's pictures scaled to 4:3 (fullscreen too), names its model in the
// title, writes screenshots where the user is, ends with the program's exit
// code on every way of leaving, and says so and exits 2 when there is no
// display.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/window/geometry.h"
#include "pc/virtual/machine.h"
#include "tests/support/command.h"
#include "tests/support/folder.h"
#include "tests/support/png.h"
#include "tests/support/xvfb.h"
#include "tools/modelgen/shapes.h"

namespace fs = std::filesystem;

namespace {

const std::string kSpin3ds = std::string(SPIN3DS_BINARY_DIR) + "/frontends/window/spin3ds";
const std::string kRecorder = std::string(SPIN3DS_BINARY_DIR) + "/frontends/record/spin3ds-record";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";

using support::Child;
using support::Image;
using support::OnPath;
using support::Output;
using support::ReadPng;
using support::WaitUntil;

// 24-bit RGB decoded from a screenshot tool's binary PPM.
bool ParsePpm(const std::string& data, Image* image) {
  size_t at = 0;
  auto token = [&]() {
    while (at < data.size() && (isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
      if (data[at] == '#')
        while (at < data.size() && data[at] != '\n') ++at;
      else
        ++at;
    }
    size_t start = at;
    while (at < data.size() && !isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  if (token() != "P6") return false;
  image->width = atoi(token().c_str());
  image->height = atoi(token().c_str());
  if (token() != "255") return false;
  ++at;
  const size_t bytes = static_cast<size_t>(image->width) * image->height * 3;
  if (data.size() < at + bytes) return false;
  image->rgb.assign(data.begin() + at, data.begin() + at + bytes);
  return true;
}

// One period of the animation as the recorder makes it: every picture the
// window can show once start-up is over (the animation repeats every 512
// frames).
std::vector<std::vector<uint8_t>> RecordedFrames(const fs::path& dir) {
  const fs::path frames = dir / "frames";
  Child recorder;
  recorder.Start({kRecorder, "--frames", "640", "--skip", "100", "--out", frames.string()},
                 kModelDir, (dir / "record.txt").string());
  EXPECT_EQ(recorder.Wait(), 0) << recorder.Stderr();
  std::vector<std::vector<uint8_t>> recorded;
  for (const fs::directory_entry& e : fs::directory_iterator(frames))
    recorded.push_back(ReadPng(e.path()).rgb);
  return recorded;
}

// Whether a screenshot of the whole window is the frame small, scaled by
// whole pixels: each pixel in the 4:3 box its nearest source pixel, black
// outside.
bool ShowsSharply(const Image& shot, const std::vector<uint8_t>& small) {
  if (small.size() != static_cast<size_t>(vpc::kFrameBytes)) return false;
  const window::Rect box = window::Letterbox(shot.width, shot.height);
  const uint8_t black[3] = {0, 0, 0};
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const int bx = x - box.x, by = y - box.y;
      const bool inside = bx >= 0 && bx < box.w && by >= 0 && by < box.h;
      const uint8_t* want = inside ? &small[((by * pc::SCREEN_HEIGHT / box.h) * pc::SCREEN_WIDTH +
                                             bx * pc::SCREEN_WIDTH / box.w) *
                                            3]
                                   : black;
      if (memcmp(&shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3], want, 3) != 0)
        return false;
    }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
  }

  void Start(Child* child) { child->Start({kSpin3ds}, kModelDir, dir_ / "stderr.txt"); }

  // The window of the child once it is mapped; 0 when none came or the
  // child ended first.
  unsigned long WindowOf(Child& child) {
    const std::string search =
        "xdotool search --onlyvisible --pid " + std::to_string(child.pid()) + " 2>/dev/null";
    std::string ids;
    WaitUntil([&] { return child.Ended() || !(ids = Output(search)).empty(); });
    return child.Ended() || ids.empty() ? 0 : std::stoul(ids);
  }

  // Waits until the program has taken over the keyboard and is animating:
  // the window shows something other than black. False when it did not or
  // the child ended first.
  bool WaitForPicture(Child& child, unsigned long id, Image* image) {
    auto shown = [&] {
      if (!Screenshot(id, image)) return false;
      for (uint8_t v : image->rgb)
        if (v != 0) return true;
      return false;
    };
    return WaitUntil([&] { return child.Ended() || shown(); }) && !child.Ended();
  }

  // The child's window once it shows the program's picture; 0 when it
  // never did.
  unsigned long ShowingWindowOf(Child& child) {
    const unsigned long id = WindowOf(child);
    Image shot;
    return id && WaitForPicture(child, id, &shot) ? id : 0;
  }

  bool Screenshot(unsigned long id, Image* image) {
    return ParsePpm(Output("xwd -silent -id " + std::to_string(id) + " | convert xwd:- ppm:-"),
                    image);
  }

  // Waits until the window is w x h and its picture is exactly one of the
  // recorded frames; false when it never was or the child ended first.
  bool WaitForRecordedFrame(Child& child, unsigned long id, int w, int h,
                            const std::vector<std::vector<uint8_t>>& recorded) {
    Image shot;
    auto matched = [&] {
      if (!Screenshot(id, &shot) || shot.width != w || shot.height != h) return false;
      return std::any_of(recorded.begin(), recorded.end(), [&](const std::vector<uint8_t>& small) {
        return ShowsSharply(shot, small);
      });
    };
    return WaitUntil([&] { return child.Ended() || matched(); }) && !child.Ended();
  }

  // Starts openbox on the test's display and waits until it manages it;
  // false (and a skip) when there is no openbox.
  bool StartWindowManager(Child* wm) {
    const std::string openbox = Output("command -v openbox | tr -d '\\n'");
    if (openbox.empty()) return false;
    wm->Start({openbox}, dir_.string(), (dir_ / "openbox.txt").string());
    EXPECT_TRUE(WaitUntil([&] {
                  return wm->Ended() ||
                         Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").find("window id") !=
                             std::string::npos;
                }) &&
                !wm->Ended())
        << "openbox did not start: " << wm->Stderr();
    return true;
  }

  // Presses keys (xdotool's names) in the window.
  void Press(unsigned long id, const std::string& keys) {
    ASSERT_EQ(system(("xdotool windowfocus --sync " + std::to_string(id) + " key " + keys).c_str()),
              0);
  }

  support::Xvfb xvfb_;
  support::TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(WindowTest, OpensAWindowOfFourToThreeAndShowsTheRecordersPictures) {
  Child child;
  Start(&child);
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  std::string geometry = Output("xdotool getwindowgeometry " + std::to_string(id));
  EXPECT_NE(geometry.find("960x720"), std::string::npos) << geometry;
  Image shot;
  ASSERT_TRUE(WaitForPicture(child, id, &shot)) << "the window stayed black. " << child.Stderr();
  ASSERT_TRUE(Screenshot(id, &shot));
  ASSERT_EQ(shot.width, 960);
  ASSERT_EQ(shot.height, 720);

  // Back to the screen's size by the centre of each source pixel's block.
  std::vector<uint8_t> small(vpc::kFrameBytes);
  for (int y = 0; y < pc::SCREEN_HEIGHT; ++y)
    for (int x = 0; x < pc::SCREEN_WIDTH; ++x) {
      const int sx = (2 * x + 1) * shot.width / (2 * pc::SCREEN_WIDTH);
      const int sy = (2 * y + 1) * shot.height / (2 * pc::SCREEN_HEIGHT);
      for (int c = 0; c < 3; ++c)
        small[(y * pc::SCREEN_WIDTH + x) * 3 + c] = shot.rgb[(sy * shot.width + sx) * 3 + c];
    }

  const std::vector<std::vector<uint8_t>> recorded = RecordedFrames(dir_);
  const size_t pixels = pc::SCREEN_WIDTH * pc::SCREEN_HEIGHT;
  size_t best = pixels, best_frame = 0;
  for (size_t frame = 0; frame < recorded.size(); ++frame) {
    const std::vector<uint8_t>& rgb = recorded[frame];
    if (rgb.size() != small.size()) continue;
    size_t differ = 0;
    for (size_t p = 0; p < rgb.size(); p += 3)
      if (rgb[p] != small[p] || rgb[p + 1] != small[p + 1] || rgb[p + 2] != small[p + 2]) ++differ;
    if (differ < best) best = differ, best_frame = frame;
  }
  // A few pixels on the edges of the 1.2-times-tall rows may be blended.
  EXPECT_LT(best, pixels / 200) << "closest recorded frame, in directory order: " << best_frame;
}

enum class Leave { kEsc, kCloseWindow, kSigterm, kSigint };

class LeaveTest : public WindowTest, public ::testing::WithParamInterface<Leave> {};

// Asks the window to close the way a window manager does.
void RequestClose(const std::string& display, unsigned long id) {
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &e);
  XCloseDisplay(d);
}

TEST_P(LeaveTest, EndsThroughTheProgramsShutDownWithItsExitCode) {
  Child child;
  Start(&child);
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image shot;
  ASSERT_TRUE(WaitForPicture(child, id, &shot)) << child.Stderr();
  switch (GetParam()) {
    case Leave::kEsc:
      ASSERT_EQ(
          system(("xdotool windowfocus --sync " + std::to_string(id) + " key Escape").c_str()), 0);
      break;
    case Leave::kCloseWindow: RequestClose(xvfb_.display(), id); break;
    case Leave::kSigterm: kill(child.pid(), SIGTERM); break;
    case Leave::kSigint: kill(child.pid(), SIGINT); break;
  }
  // spin3ds itself stops a program that has not ended long after being
  // asked (exit code 2); the test only waits for the process to end.
  EXPECT_EQ(child.Wait(), 0) << child.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveTest,
                         ::testing::Values(Leave::kEsc, Leave::kCloseWindow, Leave::kSigterm,
                                           Leave::kSigint));

// Whether the process, already spin3ds rather than the test's fork of
// itself, catches sig.
bool Catches(pid_t pid, int sig) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code code;
  if (fs::read_symlink(proc + "/exe", code) != fs::weakly_canonical(kSpin3ds, code)) return false;
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// A signal in start-up, from the first moment spin3ds can catch one (its
// libraries barely loaded) to the window's first appearance (the program
// perhaps not yet listening), ends it as one later does: through the
// program's shut-down, with its exit code.
TEST_F(WindowTest, ASignalDuringStartUpEndsThroughTheShutDown) {
  enum Moment { kCaught, kWindow };
  const struct {
    Moment moment;
    int sig;
    const char* name;
  } cases[] = {
      {kCaught, SIGTERM, "SIGTERM once caught"},
      {kCaught, SIGINT, "SIGINT once caught"},
      {kWindow, SIGTERM, "SIGTERM on the window's appearance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child child;
    Start(&child);
    if (c.moment == kCaught) {
      // Polled without pause: the signal should come at the very start.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::duration<double>(support::kPatience);
      while (!Catches(child.pid(), c.sig) && !child.Ended() &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      ASSERT_TRUE(Catches(child.pid(), c.sig))
          << "spin3ds never caught the signal. " << child.Stderr();
    } else {
      ASSERT_NE(WindowOf(child), 0u) << child.Stderr();
    }
    kill(child.pid(), c.sig);
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
    EXPECT_EQ(child.Stderr().find("spin3ds: "), std::string::npos)
        << "not a clean end: " << child.Stderr();
  }
}

TEST(NoDisplay, SaysSoInOneLineAndExitsTwo) {
  std::string out =
      Output("cd '" + kModelDir.string() +
             "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 '" + kSpin3ds +
             "' 2>&1; echo \"exit $?\"");
  EXPECT_NE(out.find("spin3ds: no display"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_NE(out.find("exit 2"), std::string::npos) << out;
}

// The last line of a child's stderr that starts with prefix ("" when none).
std::string LineStarting(const std::string& text, const std::string& prefix) {
  std::string found;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    if (at == 0 || text[at - 1] == '\n') found = text.substr(at, text.find('\n', at) - at);
  return found;
}

uint64_t CountBefore(const std::string& line, const std::string& what) {
  const size_t at = line.find(what);
  if (at == std::string::npos) return UINT64_MAX;
  const size_t start = line.rfind(' ', at - 2);
  return std::stoull(line.substr(start + 1, at - start - 1));
}

// Without a GPU the window scales by whole pixels: at every size the whole
// window is a recorder frame, each pixel its nearest source pixel, with
// black bars around the 4:3 picture.
TEST_F(WindowTest, ShowsExactlyTheRecordersFramesSharpAtEverySize) {
  const std::vector<std::vector<uint8_t>> recorded = RecordedFrames(dir_);
  Child child;
  child.Start({kSpin3ds, "--pace=host"}, kModelDir, dir_ / "stderr.txt");
  const unsigned long id = ShowingWindowOf(child);
  ASSERT_NE(id, 0u) << "no picture shown. " << child.Stderr();
  struct Size {
    int w, h;
  } sizes[] = {{960, 720}, {1000, 600}, {700, 700}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    ASSERT_EQ(system(("xdotool windowsize " + std::to_string(id) + " " + std::to_string(size.w) +
                      " " + std::to_string(size.h))
                         .c_str()),
              0);
    // The window takes its new size between two frames: screenshots until
    // one at that size is a recorder frame.
    EXPECT_TRUE(WaitForRecordedFrame(child, id, size.w, size.h, recorded))
        << "no recorder frame is exactly the window's picture. " << child.Stderr();
  }
}

// F11 takes the window fullscreen and Alt+Enter brings it back, with no
// window manager (which grants nothing, so the window covers the display by
// itself) and with one: each time the picture is whole, fitted sharply to
// the window's new size.
class FullscreenTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullscreenTest, F11AndAltEnterKeepThePictureWhole) {
  const bool managed = GetParam();
  Child wm;
  if (managed && !StartWindowManager(&wm)) GTEST_SKIP() << "needs openbox";
  if (HasFailure()) return;
  const std::vector<std::vector<uint8_t>> recorded = RecordedFrames(dir_);
  Child child;
  child.Start({kSpin3ds, "--pace=host"}, kModelDir, dir_ / "stderr.txt");
  const unsigned long id = ShowingWindowOf(child);
  ASSERT_NE(id, 0u) << "no picture shown. " << child.Stderr();
  int display_w = 0, display_h = 0;
  ASSERT_EQ(sscanf(Output("xdotool getdisplaygeometry").c_str(), "%d %d", &display_w, &display_h),
            2);
  Press(id, "F11");
  EXPECT_TRUE(WaitForRecordedFrame(child, id, display_w, display_h, recorded))
      << "fullscreen does not show the whole picture. " << child.Stderr();
  Press(id, "alt+Return");
  EXPECT_TRUE(WaitForRecordedFrame(child, id, 960, 720, recorded))
      << "back in the window, the picture is not whole. " << child.Stderr();
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(), 0) << child.Stderr();
  if (managed) kill(wm.pid(), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FullscreenTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "None";
                         });

// F12 writes the first free spin3ds-NNNN.png into the folder spin3ds was
// started in, or the --screenshot-dir folder, and names it by its full
// path; a --screenshot-dir that is no folder is refused at start.
TEST_F(WindowTest, ScreenshotsGoToTheStartingFolderOrTheOptionsAndSayWhere) {
  const fs::path start = dir_ / "start", shots = dir_ / "shots";
  fs::create_directories(start);
  fs::create_directories(shots);
  const std::string model = (kModelDir / "OBJMODEL.3DS").string();
  struct Case {
    std::vector<std::string> argv;
    fs::path folder;
  } cases[] = {
      {{kSpin3ds, "--model", model}, start},
      {{kSpin3ds, "--model", model, "--screenshot-dir", "../shots"}, shots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Child child;
    child.Start(c.argv, start.string(), (dir_ / "stderr.txt").string());
    const unsigned long id = ShowingWindowOf(child);
    ASSERT_NE(id, 0u) << "no picture shown. " << child.Stderr();
    Press(id, "F12");
    const std::string want = "spin3ds: wrote " + (c.folder / "spin3ds-0001.png").string();
    EXPECT_TRUE(WaitUntil(
        [&] { return child.Ended() || !LineStarting(child.Stderr(), "spin3ds: wrote").empty(); }));
    EXPECT_EQ(LineStarting(child.Stderr(), "spin3ds: wrote"), want) << child.Stderr();
    EXPECT_EQ(ReadPng(c.folder / "spin3ds-0001.png").width, pc::SCREEN_WIDTH);
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
  }
  const std::string out = Output("cd '" + start.string() + "' && '" + kSpin3ds +
                                 "' --screenshot-dir /nonexistent 2>&1; echo \"exit $?\"");
  EXPECT_NE(out.find("spin3ds: --screenshot-dir: no folder spin3ds can write to: /nonexistent"),
            std::string::npos)
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_NE(out.find("exit 2"), std::string::npos) << out;
}

// Host pacing under a real window: every frame the machine scans out is
// presented, none dropped.
TEST_F(WindowTest, HostPacingPresentsEveryScannedOutFrame) {
  Child child;
  child.Start({kSpin3ds, "--pace=host", "--stats"}, kModelDir, dir_ / "stderr.txt");
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image shot;
  ASSERT_TRUE(WaitForPicture(child, id, &shot)) << child.Stderr();
  kill(child.pid(), SIGTERM);
  ASSERT_EQ(child.Wait(), 0) << child.Stderr();
  const std::string line = LineStarting(child.Stderr(), "spin3ds: ");
  const uint64_t scanned = CountBefore(line, " frames scanned out");
  ASSERT_NE(scanned, UINT64_MAX) << line;
  EXPECT_GT(scanned, 0u) << line;
  // The last frame may still have been waiting for its refresh at the end.
  EXPECT_GE(CountBefore(line, " presented"), scanned - 1) << line;
  EXPECT_EQ(CountBefore(line, " dropped"), 0u) << line;
  EXPECT_NE(line.find("longest run of drops 0"), std::string::npos) << line;
}

// Where there is no model: the bundled one, said so on stderr; and --model
// serves a file from anywhere, read-only, under the program's fixed name.
// The title names the model shown.
TEST_F(WindowTest, ShowsTheBundledModelOrTheModelOption) {
  fs::path empty = dir_ / "empty", models = dir_ / "models";
  fs::create_directories(empty);
  fs::create_directories(models);
  const fs::path model = models / "Knot.3ds";
  fs::copy_file(kModelDir / "OBJMODEL.3DS", model);
  folder_.Put("notes.txt", "just some words\n");
  struct Case {
    std::vector<std::string> argv;
    fs::path folder;
    bool says_bundled;
    std::string title;      // how the title begins
    std::string says = "";  // a line on stderr
  } cases[] = {
      {{kSpin3ds}, empty, true, "spin3ds \u2014 bundled model"},
      {{kSpin3ds, "--model", model.string()}, empty, false, "spin3ds \u2014 Knot.3ds"},
      {{kSpin3ds}, kModelDir, false, "spin3ds \u2014 OBJMODEL.3DS"},
      // A --model file that cannot be shown leaves the window on what there is.
      {{kSpin3ds, "--model", folder_.Path("notes.txt")},
       empty,
       false,
       "spin3ds \u2014 bundled model",
       "spin3ds: cannot read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Child child;
    child.Start(c.argv, c.folder, dir_ / "stderr.txt");
    unsigned long id = WindowOf(child);
    ASSERT_NE(id, 0u) << child.Stderr();
    const std::string title = Output("xdotool getwindowname " + std::to_string(id));
    EXPECT_EQ(title.rfind(c.title, 0), 0u) << title;
    Image shot;
    EXPECT_TRUE(WaitForPicture(child, id, &shot)) << "no model shown: " << child.Stderr();
    if (!c.says.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return LineStarting(child.Stderr(), c.says) != ""; }))
          << child.Stderr();
    }
    EXPECT_FALSE(child.Ended()) << child.Stderr();
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.Stderr();
    const std::string said = LineStarting(child.Stderr(), "spin3ds: no OBJMODEL.3DS here");
    EXPECT_EQ(!said.empty(), c.says_bundled) << child.Stderr();
    EXPECT_TRUE(fs::is_empty(empty)) << "nothing is written beside the program";
  }
  Child bad;
  bad.Start({kSpin3ds, "--model", (empty / "none.3ds").string()}, empty, dir_ / "stderr.txt");
  EXPECT_EQ(bad.Wait(), 2);
  EXPECT_NE(bad.Stderr().find("spin3ds: --model: File does not exist"), std::string::npos)
      << bad.Stderr();
}

// Drops a file on a window as a file manager does, by the XDND protocol:
// enter, position, and on the window's status the drop, then the file's
// URI handed over as the selection; true once the window says it is done,
// false when it did not or the program ended first.
bool DropFile(const std::string& display, Child& program, unsigned long target,
              const std::string& path) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
  const Window root = DefaultRootWindow(d);
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, atom("XdndSelection"), source, CurrentTime);
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
  };
  XWindowAttributes attributes;
  XGetWindowAttributes(d, target, &attributes);
  int x = 0, y = 0;
  Window under;
  XTranslateCoordinates(d, target, root, attributes.width / 2, attributes.height / 2, &x, &y,
                        &under);
  send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  send("XdndPosition", 0, static_cast<long>(x) << 16 | y, CurrentTime,
       static_cast<long>(atom("XdndActionCopy")));
  bool dropped = false, finished = false;
  WaitUntil([&] {
    // Whatever the child sent before it ended is still read below.
    const bool ended = program.Ended();
    while (!finished && XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
        send("XdndDrop", 0, CurrentTime, 0, 0);
        dropped = true;
      } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
        finished = true;
      } else if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        const std::string uri = "file://" + path + "\r\n";
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri.data()),
                        static_cast<int>(uri.size()));
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = r.requestor;
        notify.xselection.selection = r.selection;
        notify.xselection.target = r.target;
        notify.xselection.property = r.property;
        notify.xselection.time = r.time;
        XSendEvent(d, r.requestor, False, NoEventMask, &notify);
        XFlush(d);
      }
    }
    return finished || ended;
  });
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  return finished;
}

// Presses Esc until the program ends: one that comes while the program
// restarts on a dropped file, before it listens, is lost. The exit code.
int EscUntilEnded(Child& child, unsigned long id) {
  const std::string esc = "xdotool windowfocus --sync " + std::to_string(id) + " key Escape";
  WaitUntil([&] { return system(esc.c_str()) != 0 || child.Wait(1) >= 0; });
  return child.Wait();
}

// Pixels of the model's green shades, clear of grey and black.
size_t GreenPixels(const Image& image) {
  size_t green = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    green +=
        image.rgb[i + 1] > 48 && image.rgb[i + 1] > 2 * std::max(image.rgb[i], image.rgb[i + 2]);
  return green;
}

std::string TitleOf(unsigned long id) {
  return Output("xdotool getwindowname " + std::to_string(id) + " 2>/dev/null");
}

// A mesh file of another format, named or dropped, is converted and shown;
// a file nothing reads is named in one line on stderr and in the title while
// the window goes on showing what it showed; Esc still ends it with 0.
TEST_F(WindowTest, OtherMeshFilesAreConvertedAndBadOnesSaidWithoutClosing) {
  folder_.Put("ball.obj", models::Obj(models::Icosphere(3)));
  folder_.Put("knot.obj", models::Obj(models::TorusKnot(120, 12, 1)));
  folder_.Put("notes.txt", "just some words\n");
  Child child;
  child.Start({kSpin3ds, "--model", folder_.Path("ball.obj")}, folder_.path(), dir_ / "stderr.txt");
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image shot;
  ASSERT_TRUE(WaitForPicture(child, id, &shot)) << child.Stderr();
  // The converted ball restarts the program: its title comes first, then
  // the new run's pictures (the old run's last one stays until they come).
  EXPECT_TRUE(WaitUntil([&] {
    return child.Ended() || TitleOf(id).find("ball.obj: 642 vertices") != std::string::npos;
  })) << TitleOf(id);
  Image before;
  ASSERT_TRUE(Screenshot(id, &before));
  EXPECT_TRUE(WaitUntil([&] {
    return child.Ended() ||
           (Screenshot(id, &shot) && shot.rgb != before.rgb && GreenPixels(shot) > 500);
  })) << "no green model shown";
  EXPECT_NE(LineStarting(child.Stderr(), "spin3ds: ball.obj: 642 vertices, 1280 faces"), "")
      << child.Stderr();

  for (const char* name : {"notes.txt", "."}) {
    SCOPED_TRACE(name);
    const std::string path = fs::absolute(folder_.Path(name)).lexically_normal().string();
    ASSERT_TRUE(DropFile(xvfb_.display(), child, id, path)) << "the window took no drop";
    EXPECT_TRUE(WaitUntil([&] {
      return child.Ended() || TitleOf(id).find("drop a mesh file") != std::string::npos;
    })) << TitleOf(id);
    EXPECT_FALSE(child.Ended()) << child.Stderr();
    EXPECT_TRUE(Screenshot(id, &shot) && GreenPixels(shot) > 500) << "the model went away";
  }
  EXPECT_NE(child.Stderr().find("cannot read " + folder_.Path("notes.txt")), std::string::npos)
      << child.Stderr();
  EXPECT_NE(child.Stderr().find("is a folder"), std::string::npos) << child.Stderr();

  ASSERT_TRUE(DropFile(xvfb_.display(), child, id, folder_.Path("knot.obj")));
  EXPECT_TRUE(WaitUntil([&] {
    return child.Ended() || TitleOf(id).find("knot.obj: ") != std::string::npos;
  })) << TitleOf(id);
  EXPECT_TRUE(WaitUntil([&] { return Screenshot(id, &shot) && GreenPixels(shot) > 500; }));
  ASSERT_FALSE(child.Ended()) << child.Stderr();
  EXPECT_EQ(EscUntilEnded(child, id), 0) << child.Stderr();
}

// The converted model is served from memory: a window killed outright while
// it shows one leaves nothing in its temporary folder.
TEST_F(WindowTest, AKilledWindowLeavesNoConvertedModelBehind) {
  folder_.Put("ball.obj", models::Obj(models::Icosphere(3)));
  folder_.Put("tmp/.keep", "");
  fs::remove(folder_.Path("tmp/.keep"));
  Child child;
  child.Start({kSpin3ds, "--model", folder_.Path("ball.obj")}, folder_.path(), dir_ / "stderr.txt",
              {"TMPDIR=" + folder_.Path("tmp")});
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image shot;
  ASSERT_TRUE(WaitUntil([&] { return Screenshot(id, &shot) && GreenPixels(shot) > 500; }))
      << "no green model shown";
  kill(child.pid(), SIGKILL);
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(fs::is_empty(folder_.Path("tmp")));
}

// A text property of a window as stored, and the name of its type ("" when
// the window has none).
std::string WindowProperty(const std::string& display, unsigned long id, const char* name,
                           std::string* type) {
  type->clear();
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "";
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(d, id, XInternAtom(d, name, False), 0, 1 << 16, False, AnyPropertyType,
                         &actual, &format, &count, &after, &data) == Success &&
      actual != None) {
    char* type_name = XGetAtomName(d, actual);
    *type = type_name;
    XFree(type_name);
    if (format == 8) value.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  return value;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Under a window manager the title reads as it is written, its dashes and
// the conversion's arrow too: openbox shows (as _NET_WM_VISIBLE_NAME) the
// title in UTF-8, and WM_NAME, for window managers that know no other, is
// Latin-1 with ASCII for what Latin-1 lacks.
TEST_F(WindowTest, TheTitleReadsRightUnderAWindowManager) {
  Child wm;
  if (!StartWindowManager(&wm)) GTEST_SKIP() << "needs openbox";
  ASSERT_FALSE(HasFailure());
  folder_.Put("ball.obj", models::Obj(models::Icosphere(3)));
  Child child;
  child.Start({kSpin3ds, "--model", folder_.Path("ball.obj")}, folder_.path(), dir_ / "stderr.txt");
  const unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  const std::string line = "ball.obj: 642 vertices, 1280 faces \u2192 ";
  ASSERT_TRUE(WaitUntil([&] {
    return child.Ended() || !LineStarting(child.Stderr(), "spin3ds: " + line).empty();
  })) << child.Stderr();
  const std::string title =
      "spin3ds \u2014 " + LineStarting(child.Stderr(), "spin3ds: " + line).substr(9);
  std::string type, shown;
  EXPECT_TRUE(WaitUntil([&] {
    shown = WindowProperty(xvfb_.display(), id, "_NET_WM_VISIBLE_NAME", &type);
    return child.Ended() || shown == title;
  })) << "openbox shows \""
      << shown << "\" for \"" << title << "\"";
  const std::string name = WindowProperty(xvfb_.display(), id, "WM_NAME", &type);
  EXPECT_EQ(type, "STRING");
  EXPECT_EQ(name, ReplaceAll(ReplaceAll(title, "\u2014", "-"), "\u2192", "->"));
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(), 0) << child.Stderr();
  kill(wm.pid(), SIGTERM);
}

// A large file is worked on beside the turning model: the title shows how
// far it has got while the picture goes on changing.
TEST_F(WindowTest, ALargeDropShowsItsProgressWhileTheModelTurns) {
  folder_.Put("big.obj", models::Obj(models::UvSphere(1000, 300, 1)));  // 600 000 faces
  Child child;
  child.Start({kSpin3ds}, kModelDir, dir_ / "stderr.txt");
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image before, after;
  ASSERT_TRUE(WaitForPicture(child, id, &before)) << child.Stderr();
  ASSERT_TRUE(DropFile(xvfb_.display(), child, id, folder_.Path("big.obj")));
  EXPECT_TRUE(WaitUntil([&] {
    return child.Ended() || TitleOf(id).find(" \u2014 reading big.obj: ") != std::string::npos;
  })) << TitleOf(id);
  ASSERT_TRUE(Screenshot(id, &before));
  bool turned = false;  // the picture changed while the title still showed progress
  WaitUntil([&] {
    const std::string title = TitleOf(id);
    if (child.Ended() || title.find(" \u2192 ") != std::string::npos) return true;
    turned = Screenshot(id, &after) && after.rgb != before.rgb && TitleOf(id) == title;
    return turned;
  });
  EXPECT_TRUE(turned) << "the picture stood still while the file was worked on";
  EXPECT_TRUE(WaitUntil([&] {
    return child.Ended() || TitleOf(id).find(" \u2192 ") != std::string::npos;
  })) << TitleOf(id);
  EXPECT_EQ(EscUntilEnded(child, id), 0) << child.Stderr();
}

// Damaged files of each format dropped one after another: each ends in its
// line in the title, a message or what was converted, and the window goes
// on all the while.
TEST_F(WindowTest, DamagedDropsEachEndInTheirLineWhileTheWindowGoesOn) {
  const models::Shape ball = models::Icosphere(2);
  const std::string ply = models::Ply(ball, false), stl = models::StlBinary(ball);
  const std::string gltf = models::Gltf({ball}, {{0, {0, 0, 0}, {1, 1, 1}}});
  const std::vector<uint8_t> tds = models::ThreeDs(models::Scaled(ball, 100));
  std::string flipped = models::Obj(ball);
  for (size_t at = 40; at < flipped.size(); at += 97) flipped[at] = '#';
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"cut.ply", ply.substr(0, ply.size() * 2 / 3)},
      {"header.ply", ply.substr(0, 50)},
      {"cut.stl", stl.substr(0, stl.size() / 2)},
      {"cut.gltf", gltf.substr(0, gltf.size() / 2)},
      {"cut.3ds", std::string(tds.begin(), tds.begin() + tds.size() / 2)},
      {"flipped.obj", flipped},
  };
  for (const auto& file : files) folder_.Put(file.name, file.bytes);
  Child child;
  child.Start({kSpin3ds}, kModelDir, dir_ / "stderr.txt");
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image shot;
  ASSERT_TRUE(WaitForPicture(child, id, &shot)) << child.Stderr();
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(DropFile(xvfb_.display(), child, id, folder_.Path(file.name)));
    auto ended = [&] {
      const std::string title = TitleOf(id);
      return title.find(file.name) != std::string::npos &&
             (title.find("drop a mesh file") != std::string::npos ||
              title.find(" \u2192 ") != std::string::npos);
    };
    EXPECT_TRUE(WaitUntil([&] { return child.Ended() || ended(); })) << TitleOf(id);
    ASSERT_FALSE(child.Ended()) << child.Stderr();
  }
  EXPECT_EQ(EscUntilEnded(child, id), 0) << child.Stderr();
}

// --as-is hands a dropped file to the program unchanged: it says why it
// refuses the file and ends by itself.
TEST_F(WindowTest, AsIsDropsGoToTheProgramUnchanged) {
  const fs::path bad = dir_ / "not-a-model.3ds";
  std::ofstream(bad) << "not a model\n";
  Child child;
  child.Start({kSpin3ds, "--as-is"}, kModelDir, dir_ / "stderr.txt");
  unsigned long id = WindowOf(child);
  ASSERT_NE(id, 0u) << child.Stderr();
  Image shot;
  ASSERT_TRUE(WaitForPicture(child, id, &shot)) << child.Stderr();
  ASSERT_TRUE(DropFile(xvfb_.display(), child, id, bad.string())) << "the window took no drop";
  EXPECT_EQ(child.Wait(), 0) << "the restarted program did not end by itself: " << child.Stderr();
}

}  // namespace
