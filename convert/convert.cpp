// The steps of a conversion in order, each failure said once in words the
// user can act on; and the choice between a file as it is and its
// conversion, made by the program's own loader.
#include "convert/convert.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <cmath>

#include "convert/declared.h"
#include "convert/import.h"
#include "convert/pipeline.h"
#include "convert/verify.h"
#include "tools/3ds_writer/writer.h"

namespace fs = std::filesystem;

namespace convert {
namespace {

const int kScreenRows = 200;

// Library messages may run over several lines; the error is one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The rows from the centre of the screen that a point at distance r from
// the model's origin can reach while the model turns (see kModelRadius).
double RowsFromCentre(double r) {
  return r < 800 ? 256 * r / std::sqrt(800.0 * 800 - r * r) : HUGE_VAL;
}

}  // namespace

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

AsIs JudgeAsIs(const std::string& path) {
  AsIs as_is;
  std::error_code code;
  if (!fs::is_regular_file(path, code)) return as_is;
  Loaded loaded;
  try {
    loaded = LoadWithProgram(path);
  } catch (const fs::filesystem_error&) {
    return as_is;  // no temporary folder: ServeConverted says so
  }
  as_is.taken = loaded.accepted;
  if (!as_is.taken) return as_is;
  double farthest = 0;
  for (const auto& v : loaded.model.vertices)
    farthest = std::max(farthest,
                        std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
  const double reach = RowsFromCentre(farthest);
  // Rows reach 100 up and 99 down from the centre.
  const long rows = std::lround(2 * reach);
  if (reach > 99)
    as_is.badly = "the program takes it but it reaches past the screen as it turns";
  else if (rows < kScreenRows / 3)
    as_is.badly =
        "the program takes it but shows it " + Counted(std::max(1L, rows), "row", "rows") + " high";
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
  served.line = badly.empty()
                    ? c.summary
                    : fs::path(path).filename().string() + ": " + badly + "; scaled to fit";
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
