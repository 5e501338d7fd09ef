// The paths of what is being made are kept in fixed storage, so that the
// signal handler can take it all back with async-signal-safe calls alone
// (unlink, rmdir, _exit); the names of the frames written are made again
// from their folder and their first and last numbers.
#include "frontends/record/outputs.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/png_writer.h"
#include "pc/virtual/machine.h"

namespace fs = std::filesystem;

namespace record {
namespace {

// A path the handler may remove; live once it may exist.
struct Held {
  char path[PATH_MAX];
  volatile sig_atomic_t live;
};

const int kMaxFolders = 64;

struct Made {
  Held gif_partial, gif, png_partial, report_partial;
  // Frames dir/frame-NNNNN.png numbered first..last (none while first is 0).
  Held frames_dir;
  volatile sig_atomic_t first_frame, last_frame;
  // Folders made, outermost first.
  Held folders[kMaxFolders];
  volatile sig_atomic_t folder_count;
  volatile sig_atomic_t kept;
} made;

bool Hold(Held* held, const std::string& path) {
  if (path.size() >= sizeof held->path) return false;
  memcpy(held->path, path.c_str(), path.size() + 1);
  held->live = 1;
  return true;
}

void Drop(Held* held) {
  if (held->live) unlink(held->path);
  held->live = 0;
}

// dir/frame-NNNNN.png, at least five digits, without the C library's
// formatting (not safe in a signal handler).
bool FrameName(const char* dir, long number, char* out, size_t size) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 || n < 5);
  const char* parts[] = {dir, "/frame-", nullptr, ".png"};
  size_t at = 0;
  for (const char* part : parts) {
    if (part == nullptr) {
      while (n > 0) {
        if (at + 1 >= size) return false;
        out[at++] = digits[--n];
      }
      continue;
    }
    for (; *part; ++part) {
      if (at + 1 >= size) return false;
      out[at++] = *part;
    }
  }
  out[at] = '\0';
  return true;
}

// Async-signal-safe: removes everything made but the finished report.
void TakeBackMade() {
  if (made.kept) return;
  Drop(&made.png_partial);
  Drop(&made.gif_partial);
  Drop(&made.gif);
  if (made.frames_dir.live && made.first_frame > 0) {
    char name[PATH_MAX + 32];
    for (long n = made.first_frame; n <= made.last_frame; ++n)
      if (FrameName(made.frames_dir.path, n, name, sizeof name)) unlink(name);
  }
  made.first_frame = made.last_frame = 0;
  for (int i = made.folder_count - 1; i >= 0; --i) rmdir(made.folders[i].path);
  made.folder_count = 0;
}

void OnSignal(int signal) {
  TakeBackMade();
  Drop(&made.report_partial);
  _exit(128 + signal);
}

mode_t FileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A temporary file beside path, held in *held; "" with the reason in *error.
std::string TempBeside(const std::string& path, Held* held, std::string* error) {
  if (!Hold(held, path + ".XXXXXX")) {
    *error = "cannot write " + path + ": the path is too long";
    return "";
  }
  const int fd = mkstemp(held->path);
  if (fd < 0) {
    held->live = 0;
    *error = "cannot write " + path + ": " + strerror(errno);
    return "";
  }
  // mkstemp's file is its owner's alone; the output gets the usual mode.
  fchmod(fd, FileMode());
  close(fd);
  return held->path;
}

// A message about the temporary file, said of the output it becomes.
std::string Named(std::string message, const std::string& temp, const std::string& path) {
  for (size_t at = message.find(temp); at != std::string::npos; at = message.find(temp, at))
    message.replace(at, temp.size(), path);
  return message;
}

// The frame folder must exist and take files before the run starts, so that
// a typo fails in a moment instead of after the whole animation.
bool PrepareFrameFolder(const std::string& dir, std::string* error) {
  std::vector<fs::path> missing;
  std::error_code code;
  for (fs::path p = fs::absolute(dir, code); !p.empty() && !fs::exists(p, code);
       p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  for (const fs::path& p : missing) {
    if (made.folder_count == kMaxFolders || mkdir(p.c_str(), 0777) != 0) {
      *error = "cannot create frame folder " + dir + ": " +
               (made.folder_count == kMaxFolders ? "too deep" : strerror(errno));
      return false;
    }
    Hold(&made.folders[made.folder_count], p.string());
    made.folder_count = made.folder_count + 1;
  }
  if (!fs::is_directory(dir, code)) {
    *error = "cannot create frame folder " + dir + ": " + (code ? code.message() : "not a folder");
    return false;
  }
  if (access(dir.c_str(), W_OK) != 0) {
    *error = "cannot write into frame folder " + dir + ": " + strerror(errno);
    return false;
  }
  if (!Hold(&made.frames_dir, dir)) {
    *error = "cannot write into frame folder " + dir + ": the path is too long";
    return false;
  }
  return true;
}

}  // namespace

void Outputs::CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A file size limit reached is a write that fails, said and cleaned up as
  // a full disk is, rather than the end of the process.
  signal(SIGXFSZ, SIG_IGN);
}

bool Outputs::Open(const std::string& frames_dir, const std::string& gif_path,
                   const std::string& report_path, std::string* error) {
  frames_dir_ = frames_dir;
  gif_path_ = gif_path;
  report_path_ = report_path;
  if (!frames_dir.empty() && !PrepareFrameFolder(frames_dir, error)) return false;
  if (!gif_path.empty()) {
    std::error_code code;
    gif_in_place_ = fs::exists(gif_path, code) && !fs::is_regular_file(gif_path, code);
    const std::string temp =
        gif_in_place_ ? gif_path : TempBeside(gif_path, &made.gif_partial, error);
    if (temp.empty()) return false;
    if (!gif_.Open(temp, pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, error)) {
      *error = Named(*error, temp, gif_path);
      return false;
    }
    gif_open_ = true;
  }
  if (!report_path.empty()) {
    std::error_code code;
    const fs::path folder = fs::absolute(report_path, code).parent_path();
    if (fs::is_directory(report_path, code)) {
      *error = "cannot write report " + report_path + ": it is a folder";
      return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
      *error = "cannot write report " + report_path + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

bool Outputs::AddFrame(uint64_t number, uint64_t shown_ns, const uint8_t* rgb, std::string* error) {
  if (!frames_dir_.empty()) {
    char name[PATH_MAX + 32];
    if (!FrameName(frames_dir_.c_str(), static_cast<long>(number), name, sizeof name)) {
      *error = "cannot write into frame folder " + frames_dir_ + ": the path is too long";
      return false;
    }
    const std::string path = name;
    const std::string partial = path + ".partial";
    if (!Hold(&made.png_partial, partial)) {
      *error = "cannot write " + path + ": the path is too long";
      return false;
    }
    if (!image::WritePng(partial, pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, rgb, error)) {
      Drop(&made.png_partial);
      *error = Named(*error, partial, path);
      return false;
    }
    if (made.first_frame == 0) made.first_frame = static_cast<sig_atomic_t>(number);
    made.last_frame = static_cast<sig_atomic_t>(number);
    if (rename(partial.c_str(), path.c_str()) != 0) {
      *error = "cannot write " + path + ": " + strerror(errno);
      Drop(&made.png_partial);
      return false;
    }
    made.png_partial.live = 0;
  }
  if (gif_open_ && !gif_.AddFrame(rgb, shown_ns, error)) {
    *error = Named(*error, made.gif_partial.path, gif_path_);
    return false;
  }
  return true;
}

bool Outputs::FinishGif(std::string* error) {
  if (!gif_open_) return true;
  gif_open_ = false;
  if (!gif_.Close(error)) {
    if (!gif_in_place_) *error = Named(*error, made.gif_partial.path, gif_path_);
    return false;
  }
  if (gif_in_place_) return true;
  Hold(&made.gif, gif_path_);
  if (rename(made.gif_partial.path, gif_path_.c_str()) != 0) {
    *error = "cannot write " + gif_path_ + ": " + strerror(errno);
    made.gif.live = 0;
    return false;
  }
  made.gif_partial.live = 0;
  return true;
}

bool Outputs::WriteReport(const std::string& json, std::string* error) {
  if (report_path_.empty()) return true;
  std::string reason;
  const std::string temp = TempBeside(report_path_, &made.report_partial, &reason);
  auto failed = [&](const std::string& why) {
    Drop(&made.report_partial);
    *error = "cannot write report " + report_path_ + ": " + why;
    return false;
  };
  if (temp.empty()) return failed(reason.substr(reason.find(": ") + 2));
  FILE* file = fopen(temp.c_str(), "wb");
  if (file == nullptr) return failed(strerror(errno));
  bool written = fwrite(json.data(), 1, json.size(), file) == json.size();
  // A full disk often shows only when the buffered tail is flushed.
  written = fclose(file) == 0 && written;
  if (!written) return failed(strerror(errno));
  if (rename(temp.c_str(), report_path_.c_str()) != 0) return failed(strerror(errno));
  made.report_partial.live = 0;
  return true;
}

void Outputs::TakeBack() {
  if (gif_open_) {
    std::string ignored;
    gif_.Close(&ignored);
    gif_open_ = false;
  }
  TakeBackMade();
}

void Outputs::Keep() { made.kept = 1; }

}  // namespace record
