// The steps of a conversion in order, each failure said once in words the
// user can act on; and the choice between a file as it is and its
// conversion, made by the program's own loader.
#include "convert/convert.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include "convert/declared.h"
#include "convert/import.h"
#include "convert/verify.h"
#include "tools/3ds_writer/writer.h"

namespace fs = std::filesystem;

namespace convert {
namespace {

// Library messages may run over several lines; the error is one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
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

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

unsigned ReadingSeconds(uintmax_t bytes) {
  const uintmax_t megabytes = bytes >> 20;
  return megabytes >= 28 ? 120 : static_cast<unsigned>(5 + 4 * megabytes);
}

Converted Convert(const std::string& path, const Options& options, const Progress& progress) {
  auto say = [&](const std::string& doing) {
    if (progress) progress(doing);
  };
  Converted c;
  const std::string name = fs::path(path).filename().string();
  std::error_code code;
  if (fs::is_directory(path, code)) {
    c.error = path + " is a folder";
    return c;
  }
  if (!fs::exists(path, code)) {
    c.error = path + " does not exist";
    return c;
  }
  const std::string missing = MissingFromDeclared(path);
  if (!missing.empty()) {
    c.error = name + " looks damaged or cut short: " + missing;
    return c;
  }
  Limits limits = options.limits;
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
    c.error = "cannot read " + path + ": " + OneLine(read.error);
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
    c.error = path + " was converted but not accepted: " + verdict.problem;
    return c;
  }
  c.ok = true;
  c.summary = Summary(name, c);
  return c;
}

bool TakenAsIs(const std::string& path) {
  std::error_code code;
  if (!fs::is_regular_file(path, code)) return false;
  try {
    return LoadWithProgram(path).accepted;
  } catch (const fs::filesystem_error&) {
    return false;  // no temporary folder: ServeConverted says so
  }
}

Served ServeAsIs(const std::string& path) {
  Served served;
  served.ok = true;
  served.path = fs::absolute(path).string();
  return served;
}

Served ServeConverted(const std::string& path, const Options& options, const Progress& progress) {
  Served served;
  served.path = fs::absolute(path).string();
  // The check of the result needs a scratch folder: a temporary folder that
  // takes nothing is the host's trouble, said as such, not the file's.
  std::error_code code;
  const fs::path temp = fs::temp_directory_path(code);
  std::string probe = (temp / "spin3ds-serve-XXXXXX").string();
  if (code || !mkdtemp(&probe[0])) {
    const char* tmpdir = getenv("TMPDIR");
    served.line = "cannot make a scratch folder in " +
                  (code ? std::string(tmpdir ? tmpdir : "the temporary folder") : temp.string()) +
                  ": " + (code ? code.message() : strerror(errno));
    served.file_at_fault = false;
    return served;
  }
  rmdir(probe.c_str());
  Converted c = Convert(path, options, progress);
  if (!c.ok) {
    served.line = c.error;
    return served;
  }
  served.ok = true;
  served.converted = true;
  served.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(c.file));
  served.line = c.summary;
  return served;
}

Served ServeModel(const std::string& path, const Options& options, const Progress& progress) {
  return TakenAsIs(path) ? ServeAsIs(path) : ServeConverted(path, options, progress);
}

}  // namespace convert
