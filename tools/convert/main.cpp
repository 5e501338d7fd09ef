// spin3ds-convert: turns a mesh file (OBJ, STL, PLY, glTF, 3DS and whatever
// else the import library reads) into an OBJMODEL.3DS that fits the program,
// and proves it by loading the result with the program's own loader.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "driver/program.h"
#include "host/command_line.h"
#include "tools/3ds_writer/writer.h"
#include "tools/convert/fit.h"
#include "tools/convert/import.h"
#include "tools/convert/status.h"
#include "tools/convert/verify.h"

namespace fs = std::filesystem;

namespace {

// 1: the input could not be turned into a model (unreadable, empty, nothing
// drawable in it, or the import library crashed or went past a limit on it)
// or the result could not be written. 2: the command line
// asks for something the tool will not do, including replacing an existing
// file without --force.
const int kConversionFailed = 1;
const int kBadOptions = 2;

// The options bind straight to these fields, so each default here is also the one the help text
// prints. The face and vertex defaults are the top of their permitted ranges: the command line can
// lower them, never raise them.
struct Options {
  std::string input;
  std::string output = MODEL_FILE_NAME;
  bool force = false;
  size_t max_faces = convert::kMaxFaces;
  size_t max_vertices = convert::kMaxVertices;
  convert::Limits limits;
};

// Library messages may run over several lines; the error is one line.
std::string OneLine(std::string text) {
  // Each control character becomes one blank, so "a\r\nb" turns into "a", two blanks and "b". A
  // line break at the end becomes a blank too and is trimmed below, where the empty test must come
  // first because back() needs a character.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Zero takes the plural form: "0 faces", "1 face", "2 faces".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app(
      "Turns a mesh file into an OBJMODEL.3DS that spin3ds shows: simplified to at "
      "most 801 vertices and 1201 faces, centred, scaled to fit the screen, and "
      "checked with the program's own loader.",
      "spin3ds-convert");
  app.add_option("INPUT", options.input, "mesh file: OBJ, STL, PLY, glTF, 3DS, ...")->required();
  app.add_option("OUTPUT", options.output, "3DS file to write")->capture_default_str();
  app.add_flag("-f,--force", options.force, "replace OUTPUT if it exists");
  app.add_option("--max-faces", options.max_faces, "keep at most this many faces")
      ->check(CLI::Range(size_t(1), convert::kMaxFaces))
      ->capture_default_str();
  // The lower bound is three because a single triangle already needs that many vertices.
  app.add_option("--max-vertices", options.max_vertices, "keep at most this many vertices")
      ->check(CLI::Range(size_t(3), convert::kMaxVertices))
      ->capture_default_str();
  app.add_option("--time-limit", options.limits.seconds,
                 "seconds that reading INPUT may take before it is given up")
      ->check(CLI::Range(1u, 86400u))
      ->capture_default_str();
  app.add_option("--memory-limit", options.limits.megabytes,
                 "megabytes of memory that reading INPUT may take")
      ->check(CLI::Range(size_t(16), size_t(1) << 30))
      ->capture_default_str();
  app.footer(
      "INPUT is read by a separate process under the two limits, so that a damaged "
      "file can only fail with a message. On a terminal, progress is shown on stderr.\n"
      "Exit codes: 0 written, 1 the input cannot be converted or the output not "
      "written, 2 bad options or OUTPUT exists without --force.");
  // A result of zero or more is an exit code and ends the program here; only a negative one lets
  // the conversion go on.
  const int parsed = host::ParseCommandLine(app, argc, argv, kBadOptions);
  if (parsed >= 0) return parsed;

  convert::StatusLine status;
  // Clears the progress line first so the message does not run into it, and hands the code back so
  // a caller can report and leave main in one return statement.
  auto Fail = [&status](int code, const std::string& message) {
    status.Clear();
    fprintf(stderr, "spin3ds-convert: %s\n", message.c_str());
    return code;
  };
  // symlink_status looks at the link itself, so a link whose target is missing still counts as
  // existing. Testing before the import spares the user a long read that would end in a refusal.
  if (!options.force && fs::exists(fs::symlink_status(options.output)))
    return Fail(kBadOptions, options.output + " exists; --force replaces it");

  const std::string name = fs::path(options.input).filename().string();
  status.Show("reading " + name);
  convert::Import read = convert::ImportFile(options.input, options.limits, [&](int percent) {
    status.Show("reading " + name + ": " + std::to_string(percent) + "%");
  });
  if (!read.ok)
    return Fail(kConversionFailed, "cannot read " + options.input + ": " + OneLine(read.error));
  status.Clear();
  // These counts describe the mesh as imported, before welding and simplifying change them. The
  // temporary strings behind c_str() live until the whole printf call is done.
  printf("read %s: %s, %s, %s\n", options.input.c_str(),
         Plural(read.meshes, "mesh", "meshes").c_str(),
         Plural(read.mesh.VertexCount(), "vertex", "vertices").c_str(),
         Plural(read.mesh.FaceCount(), "face", "faces").c_str());

  convert::Mesh mesh = convert::Weld(read.mesh);
  if (mesh.FaceCount() == 0)
    return Fail(kConversionFailed,
                options.input + " holds no face with three distinct, finite corners");
  // Works on the mesh in place, so it has to run before Simplify takes that mesh; the returned
  // flag is only kept for the closing line.
  const bool reversed = convert::OrientOutward(mesh);
  convert::Simplified simple = convert::Simplify(
      mesh, options.max_faces, options.max_vertices, [&](int pass, size_t target) {
        status.Show("simplifying to " + std::to_string(target) + " faces: pass " +
                    std::to_string(pass));
      });
  if (!simple.ok)
    return Fail(kConversionFailed, "cannot simplify " + options.input + " far enough");
  // Faces can vanish in this step as well, so emptiness is tested again, now on the model.
  const convert::Model model = convert::Place(simple.mesh);
  if (model.faces.empty())
    return Fail(kConversionFailed, options.input + " has no faces left at the program's scale");

  // The same bytes are checked and then saved, so the file written is exactly the one the loader
  // accepted.
  const std::vector<uint8_t> file = convert::ModelFile(model);
  status.Show("checking the result with the program's loader");
  const convert::Verdict verdict = convert::VerifyWithLoader(file, model);
  if (!verdict.accepted) return Fail(kConversionFailed, "not written: " + verdict.problem);
  // OUTPUT is first written here, after every check has passed; an earlier failure leaves an
  // existing file as it was.
  if (!tds::SaveBytes(options.output, file))
    return Fail(kConversionFailed, "cannot write " + options.output);

  status.Clear();
  // Each note brings its own leading comma, so none, one or both can follow the radius directly.
  std::string notes;
  if (simple.simplified) notes += ", simplified";
  if (reversed) notes += ", faces turned outward";
  printf("wrote %s: %s, %s, radius %d%s; the program's loader accepts it\n", options.output.c_str(),
         Plural(model.vertices.size(), "vertex", "vertices").c_str(),
         Plural(model.faces.size(), "face", "faces").c_str(), convert::kModelRadius, notes.c_str());
  return 0;
}
