// The steps of a conversion in order, each failure said once in words the
// user can act on; and the choice between a file as it is and its
// conversion, made by the program's own loader.
#include "convert/convert.h"

#include <stdlib.h>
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
  // Each break becomes its own space, so "a\r\nb" turns into "a  b" with two; only spaces at the
  // end are trimmed.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The counts before the arrow are those of the file as read, before welding; those after it belong
// to the placed model that was written out.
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
  // Whole megabytes, rounded down: a file under 1 MB gets 5 s, 10 MB gets 45 s, 27 MB gets 113 s,
  // and from 28 MB on it is 120 s. The cap is tested first, so the product stays small enough for
  // the cast.
  const uintmax_t megabytes = bytes >> 20;
  return megabytes >= 28 ? 120 : static_cast<unsigned>(5 + 4 * megabytes);
}

Converted Convert(const std::string& path, const Options& options, const Progress& progress) {
  auto say = [&](const std::string& doing) {
    if (progress) progress(doing);
  };
  // ok stays false until the last step, so every early return below is a failure that only has to
  // set error.
  Converted c;
  const std::string name = fs::path(path).filename().string();
  // Passing an error code keeps the filesystem calls from throwing; a failed query simply counts
  // as false.
  std::error_code code;
  if (fs::is_directory(path, code)) {
    c.error = path + " is a folder";
    return c;
  }
  if (!fs::exists(path, code)) {
    c.error = path + " does not exist";
    return c;
  }
  // Runs before the import so that a short file is reported with what it declares and what it
  // holds; an empty answer also covers formats the check does not understand.
  const std::string missing = MissingFromDeclared(path);
  if (!missing.empty()) {
    c.error = name + " looks damaged or cut short: " + missing;
    return c;
  }
  Limits limits = options.limits;
  // If the size cannot be read, file_size returns the largest value, which gives the 120 s limit.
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
  // Set before the later steps, so a conversion that fails after this point still carries the
  // counts.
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
  // Placing can leave no faces even though the simplified mesh had some, hence a second test for
  // emptiness.
  if (c.model.faces.empty()) {
    c.error = path + " has no faces left at the program's scale";
    return c;
  }
  // Filled before the check, so file may hold bytes even when ok is false.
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
  // The regular-file test comes first, so a folder or a missing path never reaches the loader.
  std::error_code code;
  return fs::is_regular_file(path, code) && LoadWithProgram(path).accepted;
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
  std::string scratch = (fs::temp_directory_path() / "spin3ds-model-XXXXXX").string();
  // mkstemp creates the file and writes its unique name over the X's in scratch; the descriptor is
  // not needed, as the bytes are saved by path.
  const int fd = mkstemp(&scratch[0]);
  if (fd < 0) {
    served.line = "cannot write the converted " + fs::path(path).filename().string() + ": " +
                  "no room in " + fs::temp_directory_path().string();
    return served;
  }
  close(fd);
  // Takes ownership before the write, so a failed save is cleaned up too. The caller must keep a
  // copy of Served for as long as path is in use.
  served.scratch = std::shared_ptr<const std::string>(new std::string(scratch), [](auto* file) {
    std::error_code ignored;
    fs::remove(*file, ignored);
    delete file;
  });
  if (!tds::SaveBytes(scratch, c.file)) {
    served.line =
        "cannot write the converted " + fs::path(path).filename().string() + " to " + scratch;
    return served;
  }
  served.ok = true;
  served.converted = true;
  served.path = scratch;
  served.line = c.summary;
  return served;
}

}  // namespace convert
