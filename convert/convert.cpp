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

std::string Summary(const std::string& name, const Converted& c) {
  std::string line = name + ": " + Counted(c.read_vertices, "vertex", "vertices") + ", " +
                     Counted(c.read_faces, "face", "faces") + " \u2192 " +
                     std::to_string(c.model.vertices.size()) + ", " +
                     std::to_string(c.model.faces.size()) + "; ";
  if (c.simplified) line += "simplified, ";
  if (c.reversed) line += "faces turned outward, ";
  line += "scaled to fit";
  return line;
}

}  // namespace

std::string Printable(const std::string& text) {
  const size_t kMost = 200;  // characters
  std::string out;
  size_t characters = 0, at = 0;
  while (at < text.size() && characters < kMost) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t length = c < 0x80                ? 1
                    : c >= 0xc2 && c < 0xe0 ? 2
                    : c >= 0xe0 && c < 0xf0 ? 3
                    : c >= 0xf0 && c < 0xf5 ? 4
                                            : 0;
    for (size_t k = 1; k < length; ++k)
      if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80)
        length = 0;
    if (length == 0) {
      out += '?';
      ++at;
    } else if (c < 0x20 || c == 0x7f) {
      if (out.empty() || out.back() != ' ') out += ' ';
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
    ++characters;
  }
  if (at < text.size()) {
    // Cut back to a whole character and mark the cut.
    size_t end = out.size();
    for (int dropped = 0; dropped < 3 && end > 0; ++dropped) {
      --end;
      while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80) --end;
    }
    out = out.substr(0, end) + "...";
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

unsigned ReadingSeconds(uintmax_t bytes) {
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
    c.error = name + " looks damaged or cut short: " + missing;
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
    c.error = "cannot read " + path + ": " + LibraryWords(read.error);
    return c;
  }
  c.read = true;
  c.meshes = read.meshes;
  c.read_vertices = read.mesh.VertexCount();
  c.read_faces = read.mesh.FaceCount();

  Mesh mesh = Weld(read.mesh);
  if (mesh.FaceCount() == 0) {
    c.error = path + " holds no face with three distinct, finite corners";
    return c;
  }
  c.reversed = OrientOutward(mesh);
  const Simplified simple =
      Simplify(mesh, options.max_faces, options.max_vertices, [&](int pass, size_t target) {
        say("simplifying to " + std::to_string(target) + " faces: pass " + std::to_string(pass));
      });
  if (!simple.ok) {
    c.error = "cannot simplify " + path + " far enough";
    return c;
  }
  c.simplified = simple.simplified;
  c.model = Place(simple.mesh);
  if (c.model.faces.empty()) {
    c.error = path + " has no faces left at the program's scale";
    return c;
  }
  c.file = ModelFile(c.model);
  say("checking the result with the program's loader");
  const Verdict verdict = VerifyWithLoader(c.file, c.model);
  if (!verdict.accepted) {
    c.error = verdict.ran ? path + " was converted but not accepted: " + verdict.problem
                          : "cannot check the conversion of " + name + ": " + verdict.problem;
    return c;
  }
  c.ok = true;
  c.summary = Summary(name, c);
  return c;
}

}  // namespace

Converted Convert(const std::string& path, const Options& options, const Progress& progress) {
  Converted c = Steps(path, options, progress);
  c.error = Printable(c.error);
  c.summary = Printable(c.summary);
  return c;
}

bool TakenAsIs(const std::string& path) {
  return NotAFile(path).empty() && MissingFromDeclared(path).empty() &&
         LoadWithProgram(path).accepted;
}

Served ServeModel(const std::string& path, const Options& options, const Progress& progress) {
  Served served;
  if (TakenAsIs(path)) {
    served.ok = true;
    served.path = fs::absolute(path).string();
    return served;
  }
  const Converted c = Convert(path, options, progress);
  if (!c.ok) {
    served.line = c.error;
    return served;
  }
  const std::string name = fs::path(path).filename().string();
  const std::string folder = ScratchRoot();
  std::string scratch = (fs::path(folder) / "spin3ds-model-XXXXXX").string();
  const int fd = mkstemp(&scratch[0]);
  if (fd < 0) {
    served.line =
        Printable("cannot write the converted " + name + " in " + folder + ": " + strerror(errno));
    return served;
  }
  served.scratch = std::shared_ptr<const std::string>(new std::string(scratch), [](auto* file) {
    std::error_code ignored;
    fs::remove(*file, ignored);
    delete file;
  });
  const std::string why = WriteAll(fd, c.file);
  close(fd);
  if (!why.empty()) {
    served.line = Printable("cannot write the converted " + name + " to " + scratch + ": " + why);
    return served;
  }
  served.ok = true;
  served.converted = true;
  served.path = scratch;
  served.line = c.summary;
  return served;
}

}  // namespace convert
