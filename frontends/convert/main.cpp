// spin3ds-convert: turns a mesh file (OBJ, STL, PLY, glTF, 3DS and whatever
// else the import library reads) into an OBJMODEL.3DS that fits the program,
// and proves it by loading the result with the program's own loader.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "driver/program.h"
#include "host/command_line.h"
#include "tools/3ds_writer/writer.h"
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
      "file can only fail with a message; a PLY, binary STL, 3DS or GLB file that "
      "holds less than it declares is refused, saying what is missing. On a terminal, "
      "progress is shown on stderr.\n"
      "Exit codes: 0 written, 1 the input cannot be converted or the output not "
      "written, 2 bad options or OUTPUT exists without --force.");
  const int parsed = host::ParseCommandLine(app, argc, argv, kBadOptions);
  if (parsed >= 0) return parsed;

  convert::StatusLine status;
  auto Fail = [&status](int code, const std::string& message) {
    status.Clear();
    fprintf(stderr, "spin3ds-convert: %s\n", message.c_str());
    return code;
  };
  if (!options.force && fs::exists(fs::symlink_status(options.output)))
    return Fail(kBadOptions, options.output + " exists; --force replaces it");

  const convert::Converted c = convert::Convert(
      options.input, options.convert, [&](const std::string& doing) { status.Show(doing); });
  if (c.read) {
    status.Clear();
    printf("read %s: %s, %s, %s\n", options.input.c_str(),
           convert::Counted(c.meshes, "mesh", "meshes").c_str(),
           convert::Counted(c.read_vertices, "vertex", "vertices").c_str(),
           convert::Counted(c.read_faces, "face", "faces").c_str());
    fflush(stdout);
  }
  if (!c.ok) return Fail(kConversionFailed, c.error);
  if (!tds::SaveBytes(options.output, c.file))
    return Fail(kConversionFailed, "cannot write " + options.output);

  status.Clear();
  std::string notes;
  if (c.reversed) notes += ", faces turned outward";
  if (c.simplified)
    notes += ", simplified, outline kept " +
             std::to_string(static_cast<int>(c.likeness.Worst() * 100)) + " %";
  printf("wrote %s: %s, %s, radius %g units%s; the program's loader accepts it\n",
         options.output.c_str(),
         convert::Counted(c.model.vertices.size(), "vertex", "vertices").c_str(),
         convert::Counted(c.model.faces.size(), "face", "faces").c_str(),
         convert::FileUnits(convert::kModelRadius), notes.c_str());
  return 0;
}
