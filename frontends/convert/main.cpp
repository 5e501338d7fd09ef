// spin3ds-convert: turns a mesh file (OBJ, STL, PLY, glTF, 3DS and whatever
// else the import library reads) into an OBJMODEL.3DS that fits the program,
// and proves it by loading the result with the program's own loader.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "driver/program.h"
#include "host/command_line.h"
#include "frontends/convert/status.h"

namespace fs = std::filesystem;

namespace {

// 1: the input could not be turned into a model (unreadable, empty, nothing
// drawable in it, or the import library crashed or went past a limit on it)
// or the result could not be written. 2: the command line
// asks for something the tool will not do, including replacing an existing
// file without --force.
const int kConversionFailed = 1;
const int kBadOptions = 2;

struct Options {
  std::string input;
  std::string output = MODEL_FILE_NAME;
  bool force = false;
  convert::Options convert;
};

// The output's temporary file while it is being written, for the signal
// handler to remove; empty when there is none. Set and cleared with the
// signals blocked, so the handler never sees half a name.
char g_partial[4096];
// Whether stderr is a terminal, where the progress line may be showing.
bool g_terminal = false;

// SIGINT and SIGTERM end the converter with 128 and the signal's number,
// having removed what it was writing. The import library's process goes
// with it (it is killed when its parent ends), and the result is checked
// from memory, so nothing else is left.
void Stop(int signal_number) {
  if (g_partial[0]) unlink(g_partial);
  // After a new line, should the progress be showing on a terminal.
  const char line[] = "\nspin3ds-convert: stopped; nothing was written\n";
  const bool terminal = g_terminal;
  if (write(STDERR_FILENO, line + !terminal, sizeof line - 1 - !terminal) < 0) {
  }
  _exit(128 + signal_number);
}

void CatchStops() {
  g_terminal = isatty(STDERR_FILENO) == 1;
  struct sigaction action = {};
  action.sa_handler = Stop;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM}) sigaction(s, &action, nullptr);
}

// Blocks SIGINT and SIGTERM while it lives.
class StopsHeld {
 public:
  StopsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &before_);
  }
  ~StopsHeld() {
    if (!kept_) sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  // Leaves them blocked to the end of the process: a stop that comes after
  // the output is complete is dropped, so exit code 0 and the whole output
  // go together.
  void Keep() { kept_ = true; }

 private:
  sigset_t before_;
  bool kept_ = false;
};

// Writes all of bytes to fd; empty, or the system's reason it could not.
std::string WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? strerror(errno) : "nothing could be written";
    done += static_cast<size_t>(n);
  }
  return "";
}

// Writes bytes to path whole or not at all: into a temporary file beside
// it, renamed over it once complete. Empty, or the system's reason.
std::string WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  if (pattern.size() >= sizeof g_partial) return strerror(ENAMETOOLONG);
  int fd;
  {
    StopsHeld held;
    snprintf(g_partial, sizeof g_partial, "%s", pattern.c_str());
    fd = mkstemp(g_partial);
    if (fd < 0) {
      g_partial[0] = '\0';
      return strerror(errno);
    }
  }
  const mode_t mask = umask(0);
  umask(mask);
  std::string why = fchmod(fd, 0666 & ~mask) == 0 ? WriteAll(fd, bytes) : strerror(errno);
  if (why.empty() && fsync(fd) != 0) why = strerror(errno);
  if (close(fd) != 0 && why.empty()) why = strerror(errno);
  StopsHeld held;
  if (why.empty() && rename(g_partial, path.c_str()) != 0) why = strerror(errno);
  if (!why.empty()) unlink(g_partial);
  g_partial[0] = '\0';
  if (why.empty()) held.Keep();
  return why;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app(
      "Turns a mesh file into an OBJMODEL.3DS that spin3ds shows: simplified to at most " +
          std::to_string(convert::kMaxVertices) + " vertices and " +
          std::to_string(convert::kMaxFaces) +
          " faces, centred, scaled to fit the screen, and checked with the program's own loader.",
      "spin3ds-convert");
  app.add_option("INPUT", options.input, "mesh file: OBJ, STL, PLY, glTF, 3DS, ...")->required();
  app.add_option("OUTPUT", options.output, "3DS file to write")->capture_default_str();
  app.add_flag("-f,--force", options.force, "replace OUTPUT if it exists");
  app.add_option("--max-faces", options.convert.max_faces, "keep at most this many faces")
      ->check(CLI::Range(size_t(1), convert::kMaxFaces))
      ->capture_default_str();
  app.add_option("--max-vertices", options.convert.max_vertices, "keep at most this many vertices")
      ->check(CLI::Range(size_t(3), convert::kMaxVertices))
      ->capture_default_str();
  app.add_option("--time-limit", options.convert.limits.seconds,
                 "seconds that reading INPUT may take before it is given up")
      ->check(CLI::Range(1u, 86400u))
      ->default_str("5, and 4 more per whole MB of INPUT, at most 120");
  app.add_option("--memory-limit", options.convert.limits.megabytes,
                 "megabytes of memory that reading INPUT may take")
      ->check(CLI::Range(size_t(16), size_t(1) << 30))
      ->capture_default_str();
  app.footer(
      "INPUT is read by a separate process under the two limits, so that a damaged "
      "file can only fail with a message; it may refer only to files in its own folder "
      "and below (a glTF buffer, an OBJ material library). A PLY, binary STL, 3DS or "
      "GLB file that holds less than it declares, an ASCII STL without its endsolid and "
      "an OBJ file that stops inside its last line are refused, saying what is missing. "
      "OUTPUT is written whole or not at all. On a terminal, progress is shown on stderr.\n"
      "Exit codes: 0 written, 1 the input cannot be converted or the output not "
      "written, 2 bad options, or OUTPUT exists without --force or is not a regular file, "
      "130 and 143 stopped by SIGINT and SIGTERM (nothing written).");
  const int parsed = host::ParseCommandLine(app, argc, argv, kBadOptions);
  if (parsed >= 0) return parsed;

  CatchStops();
  convert::StatusLine status;
  auto Fail = [&status](int code, const std::string& message) {
    status.Clear();
    fprintf(stderr, "spin3ds-convert: %s\n", convert::Printable(message).c_str());
    return code;
  };
  std::error_code code;
  const fs::file_status existing = fs::symlink_status(options.output, code);
  if (!options.force && fs::exists(existing))
    return Fail(kBadOptions, options.output + " exists; --force replaces it");
  if (fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_symlink(existing))
    return Fail(kBadOptions, options.output + " is not a regular file");

  const convert::Converted c = convert::Convert(
      options.input, options.convert, [&](const std::string& doing) { status.Show(doing); });
  if (c.read) {
    status.Clear();
    printf("read %s: %s, %s, %s\n", convert::Printable(options.input).c_str(),
           convert::Counted(c.meshes, "mesh", "meshes").c_str(),
           convert::Counted(c.read_vertices, "vertex", "vertices").c_str(),
           convert::Counted(c.read_faces, "face", "faces").c_str());
    fflush(stdout);
  }
  if (!c.ok) return Fail(kConversionFailed, c.error);
  const std::string why = WriteWhole(options.output, c.file);
  if (!why.empty()) return Fail(kConversionFailed, "cannot write " + options.output + ": " + why);

  status.Clear();
  std::string notes;
  if (c.reversed) notes += ", faces turned outward";
  if (c.simplified)
    notes += ", simplified, outline kept " +
             std::to_string(static_cast<int>(c.likeness.Worst() * 100)) + " %";
  printf("wrote %s: %s, %s, radius %g units%s; the program's loader accepts it\n",
         convert::Printable(options.output).c_str(),
         convert::Counted(c.model.vertices.size(), "vertex", "vertices").c_str(),
         convert::Counted(c.model.faces.size(), "face", "faces").c_str(),
         convert::FileUnits(convert::kModelRadius), notes.c_str());
  return 0;
}
