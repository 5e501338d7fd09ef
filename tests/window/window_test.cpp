// The built spin3ds under a private Xvfb: it opens its window, shows the
// recorder's pictures scaled to 4:3, ends with the program's exit code on
// every way of leaving, and says so and exits 2 when there is no display.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <png.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSpin3ds = std::string(SPIN3DS_BINARY_DIR) + "/frontends/window/spin3ds";
const std::string kRecorder = std::string(SPIN3DS_BINARY_DIR) + "/tools/record/spin3ds-record";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";
// How long a test waits for what it needs (a window, a picture, an exit)
// before it calls it missing: far beyond what a loaded host takes.
const auto kPatience = std::chrono::seconds(60);

// Polls until done() holds or kPatience has passed; whether it held.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool OnPath(const char* tool) {
  return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A child process with its stderr in a file; killed if the test leaves it.
struct Child {
  pid_t pid = -1;
  int exit_code = -1;  // 128 + signal when killed by one
  fs::path stderr_path;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  bool Ended() {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return pid <= 0;
  }
  // The exit code, or -1 when it did not end.
  int Wait() {
    WaitUntil([this] { return Ended(); });
    return exit_code;
  }
  std::string Stderr() const {
    std::ifstream in(stderr_path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

void Spawn(Child* child, const std::vector<std::string>& argv, const fs::path& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    FILE* err = fopen(child->stderr_path.c_str(), "w");
    if (err) dup2(fileno(err), 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  child->pid = pid;
}

// 24-bit RGB decoded from a screenshot tool's binary PPM.
struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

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
  image->w = atoi(token().c_str());
  image->h = atoi(token().c_str());
  if (token() != "255") return false;
  ++at;
  const size_t bytes = static_cast<size_t>(image->w) * image->h * 3;
  if (data.size() < at + bytes) return false;
  image->rgb.assign(data.begin() + at, data.begin() + at + bytes);
  return true;
}

std::vector<uint8_t> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    dir_ = fs::temp_directory_path() / ("spin3ds-window-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Xvfb picks a free display and writes its number once it is ready.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Read up to the newline: Xvfb writes it on its own and dies if the pipe
    // is closed before then.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void Start(Child* child) {
    child->stderr_path = dir_ / "stderr.txt";
    Spawn(child, {kSpin3ds}, kModelDir);
  }

  // The window of the child once it is mapped; 0 when none came or the
  // child ended first.
  unsigned long WindowOf(Child& child) {
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(child.pid) +
                               " 2>/dev/null";
    std::string ids;
    WaitUntil([&] { return child.Ended() || !(ids = Output(search)).empty(); });
    return child.Ended() || ids.empty() ? 0 : std::stoul(ids);
  }

  // Waits until the program has taken over the keyboard and is animating:
  // the window shows something other than black.
  bool WaitForPicture(Child& child, unsigned long id, Image* image) {
    auto shown = [&] {
      if (!Screenshot(id, image)) return false;
      for (uint8_t v : image->rgb)
        if (v != 0) return true;
      return false;
    };
    return WaitUntil([&] { return child.Ended() || shown(); }) && !child.Ended();
  }

  bool Screenshot(unsigned long id, Image* image) {
    return ParsePpm(Output("xwd -silent -id " + std::to_string(id) + " | convert xwd:- ppm:-"), image);
  }

  fs::path dir_;
  pid_t xvfb_ = -1;
  std::string display_;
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
  ASSERT_EQ(shot.w, 960);
  ASSERT_EQ(shot.h, 720);

  // Back to 320x200 by the centre of each source pixel's block.
  std::vector<uint8_t> small(320 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int sx = (2 * x + 1) * shot.w / 640, sy = (2 * y + 1) * shot.h / 400;
      for (int c = 0; c < 3; ++c) small[(y * 320 + x) * 3 + c] = shot.rgb[(sy * shot.w + sx) * 3 + c];
    }

  // The animation repeats every 512 frames: one period of recorder frames
  // after start-up holds every picture the window can show.
  fs::path frames = dir_ / "frames";
  Child recorder;
  recorder.stderr_path = dir_ / "record.txt";
  Spawn(&recorder, {kRecorder, "--frames", "640", "--skip", "100", "--out", frames.string()}, kModelDir);
  ASSERT_EQ(recorder.Wait(), 0) << recorder.Stderr();
  size_t best = small.size(), best_frame = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(frames)) {
    std::vector<uint8_t> rgb = ReadPng(e.path());
    if (rgb.size() != small.size()) continue;
    size_t differ = 0;
    for (size_t p = 0; p < rgb.size(); p += 3)
      if (rgb[p] != small[p] || rgb[p + 1] != small[p + 1] || rgb[p + 2] != small[p + 2]) ++differ;
    if (differ < best) best = differ, best_frame = std::stoul(e.path().stem().string().substr(6));
  }
  // A few pixels on the edges of the 1.2-times-tall rows may be blended.
  EXPECT_LT(best, 64000u / 200) << "closest recorder frame " << best_frame;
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
      ASSERT_EQ(system(("xdotool windowfocus --sync " + std::to_string(id) + " key Escape").c_str()), 0);
      break;
    case Leave::kCloseWindow: RequestClose(display_, id); break;
    case Leave::kSigterm: kill(child.pid, SIGTERM); break;
    case Leave::kSigint: kill(child.pid, SIGINT); break;
  }
  // spin3ds itself stops a program that has not ended 2 s after being asked
  // (exit code 2); the test only waits for the process to end.
  EXPECT_EQ(child.Wait(), 0) << child.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveTest,
                         ::testing::Values(Leave::kEsc, Leave::kCloseWindow, Leave::kSigterm,
                                           Leave::kSigint));

TEST(NoDisplay, SaysSoInOneLineAndExitsTwo) {
  std::string out = Output("cd '" + kModelDir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 '" +
                           kSpin3ds + "' 2>&1; echo \"exit $?\"");
  EXPECT_NE(out.find("spin3ds: no display"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_NE(out.find("exit 2"), std::string::npos) << out;
}

}  // namespace
