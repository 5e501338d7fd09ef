// The steps of a conversion in order, each failure said once in words the
// user can act on; and the choice between a file as it is and its
// conversion, made by the program's own loader.
#include "convert/convert.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "convert/declared.h"
#include "convert/import.h"
#include "convert/pipeline.h"
#include "convert/shown.h"
#include "convert/verify.h"

namespace fs = std::filesystem;

namespace convert {
namespace {

// The import library's words, made fit for a line: blanks and control
// bytes run together into one space, and a quoted run longer than a few
// words (the library quotes the file's own bytes) cut to its start.
std::string LibraryWords(const std::string& text) {
  const size_t kQuoted = 24;
  std::string out;
  char quote = 0;
  size_t quoted = 0;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    if (quote && c == quote) {
      quote = 0;
    } else if (quote) {
      if (++quoted == kQuoted) out += "...";
      if (quoted >= kQuoted) continue;
    } else if ((c == '\'' || c == '"' || c == '`') &&
               (out.empty() || !isalnum(static_cast<unsigned char>(out.back())))) {
      quote = c;
      quoted = 0;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

unsigned ReadingSeconds(uintmax_t bytes) {
  // Whole megabytes, rounded down: a file under 1 MB gets 5 s, 10 MB gets 45 s, 27 MB gets 113 s,
  // and from 28 MB on it is 120 s. The cap is tested first, so the product stays small enough for
  // the cast.
  const uintmax_t megabytes = bytes >> 20;
  return megabytes >= 28 ? 120 : static_cast<unsigned>(5 + 4 * megabytes);
}

namespace {

// Empty for a regular file; else why it cannot be read. stat does not open,
// so a FIFO or a device is refused without waiting on it.
std::string NotAFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? path + " does not exist"
                                               : "cannot read " + path + ": " + strerror(errno);
  if (S_ISDIR(st.st_mode)) return path + " is a folder";
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  return "";
}

Converted Steps(const std::string& path, const Options& options, const Progress& progress) {
  auto say = [&](const std::string& doing) {
    if (progress) progress(doing);
  };
  Converted c;
  const std::string name = fs::path(path).filename().string();
  c.error = NotAFile(path);
  if (!c.error.empty()) return c;
  const std::string missing = MissingFromDeclared(path);
  if (!missing.empty()) {
    c.error = CutShort(name, missing);
    return c;
  }
  Limits limits = options.limits;
  std::error_code code;
  if (limits.seconds == 0) limits.seconds = ReadingSeconds(fs::file_size(path, code));
  say("reading " + name);
  Import read = ImportFile(path, limits, [&](int percent) {
    say("reading " + name + ": " + std::to_string(percent) + "%");
  });
  if (read.crashed) {
    // A library that crashes on a file has almost always met one that stops
    // short or has bytes changed; that is what the user can act on.
    c.error = name + " looks damaged or cut short (the import library crashed on it)";
    return c;
  }
  if (!read.ok) {
    c.unreadable = true;
    c.error = "cannot read " + path + ": " + LibraryWords(read.error);
    return c;
  }
  c.read = true;
  c.meshes = read.meshes;
  c.read_vertices = read.mesh.VertexCount();
  c.read_faces = read.mesh.FaceCount();

  const Fitted fitted = FitMesh(read.mesh, options.max_faces, options.max_vertices, say);
  if (!fitted.ok) {
    c.error = path + " " + fitted.error;
    return c;
  }
  c.simplified = fitted.simplified;
  c.reversed = fitted.reversed;
  c.model = fitted.model;
  c.file = fitted.file;
  c.likeness = fitted.likeness;
  c.original_front = fitted.original_front;
  c.capacity = fitted.capacity;
  c.ok = true;
  c.summary = name + ": " + Outcome(c.read_vertices, c.read_faces, fitted);
  return c;
}

}  // namespace

Converted Convert(const std::string& path, const Options& options, const Progress& progress) {
  Converted c = Steps(path, options, progress);
  c.error = Printable(c.error);
  c.summary = Printable(c.summary);
  return c;
}

AsIs JudgeAsIs(const std::string& path) {
  AsIs as_is;
  std::error_code code;
  if (!fs::is_regular_file(path, code) || !NotAFile(path).empty() ||
      !MissingFromDeclared(path).empty())
    return as_is;
  Loaded loaded;
  try {
    loaded = LoadWithProgram(path);
  } catch (const fs::filesystem_error&) {
    return as_is;  // no temporary folder: ServeConverted says so
  }
  as_is.taken = loaded.accepted;
  if (as_is.taken) as_is.badly = ShowsBadly(loaded.model);
  return as_is;
}

bool TakenAsIs(const std::string& path) { return JudgeAsIs(path).Served(); }

Served ServeAsIs(const std::string& path) {
  Served served;
  served.ok = true;
  served.path = fs::absolute(path).string();
  return served;
}

Served ServeConverted(const std::string& path, const Options& options, const Progress& progress,
                      const std::string& badly) {
  Served served;
  served.path = fs::absolute(path).string();
  Converted c = Convert(path, options, progress);
  if (!c.ok) {
    served.line = c.error;
    served.unreadable = c.unreadable;
    return served;
  }
  served.ok = true;
  served.converted = true;
  served.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(c.file));
  served.line =
      badly.empty() ? c.summary : Printable(ScaledToFit(fs::path(path).filename().string(), badly));
  served.likeness = c.likeness;
  served.original_front = c.original_front;
  served.capacity = c.capacity;
  return served;
}

Served ServeModel(const std::string& path, const Options& options, const Progress& progress) {
  const AsIs as_is = JudgeAsIs(path);
  return as_is.Served() ? ServeAsIs(path) : ServeConverted(path, options, progress, as_is.badly);
}

}  // namespace convert
