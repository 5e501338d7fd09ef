// One conversion for every front end: any mesh file the import library
// reads becomes a model file the program accepts (the steps of pipeline.h:
// simplified to its limits the way that looks most like the original, hard
// edges kept, centred, scaled, turned outward, written as 3DS and checked
// with the program's own loader), and a file the program accepts already
// and shows well is served as it is. Every outcome is one line that names
// the user's file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/fidelity.h"
#include "convert/fit.h"
#include "convert/isolated.h"
#include "convert/printable.h"

namespace convert {

// The time a file of this many bytes may take to read when none is given:
// a healthy file of under a megabyte takes well under a second, so a
// damaged one that makes the import library loop is given up within ten,
// while a large one still gets up to two minutes.
unsigned ReadingSeconds(uintmax_t bytes);

struct Options {
  size_t max_faces = kMaxFaces;
  size_t max_vertices = kMaxVertices;
  Limits limits = {0};  // seconds 0: ReadingSeconds of the input's size
};

// What the work is doing now, as a short line ("reading x.obj: 40%").
using Progress = std::function<void(const std::string& doing)>;

struct Converted {
  bool ok = false;
  std::string error;        // one line naming the file, when ok is false
  bool read = false;        // the import library read the file (counts below are set)
  bool unreadable = false;  // the import library could not make anything of it
  size_t meshes = 0, read_vertices = 0, read_faces = 0;
  bool simplified = false, reversed = false;
  Model model;
  std::vector<uint8_t> file;  // the checked 3DS file, when ok
  std::string summary;        // "name: 1310 vertices, 2480 faces → 801, 1201; ..."
  // How like the mesh read the model looks (see fidelity.h), when ok: the
  // outlines' overlap along x, y, z and the model's front share, the mesh
  // read's front share, and the larger share of the program's vertices or
  // faces used.
  Likeness likeness;
  double original_front = 0, capacity = 0;
};

Converted Convert(const std::string& path, const Options& options,
                  const Progress& progress = nullptr);

// "1 face", "2 faces".
std::string Counted(size_t n, const char* one, const char* many);

// The model a front end serves to the program: the user's file as it is,
// or its conversion, held in memory (so that no ending of the front end can
// leave a converted copy behind).
struct Served {
  bool ok = false;
  bool converted = false;
  std::string path;                                   // the user's file, by its absolute path
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // the converted model, when converted
  std::string line;  // what was done or why not; empty when served as it is
  // The import library could not read the file at all, when ok is false:
  // most likely not a mesh file it knows.
  bool unreadable = false;
  // The conversion's figures, as in Converted, when converted.
  Likeness likeness;
  double original_front = 0, capacity = 0;
};

// What the program's loader makes of a file as it is: whether it takes it
// (a regular file that holds all it declares, so that a 3DS file cut short
// is not taken whatever the loader makes of its start, and that the loader
// accepts), and when it does but shows it badly (smaller than a third of the
// screen's height, or reaching past the screen as it turns), why ("the
// program takes it but shows it 5 rows high"). Call these with no machine
// running on this thread.
struct AsIs {
  bool taken = false;
  std::string badly;
  bool Served() const { return taken && badly.empty(); }
};
AsIs JudgeAsIs(const std::string& path);
// Whether the file is served as it is: taken and shown well.
bool TakenAsIs(const std::string& path);
// The user's file, served unchanged.
Served ServeAsIs(const std::string& path);
// The conversion of a file not served as it is; badly, when the loader took
// the file but showed it badly, becomes the line.
Served ServeConverted(const std::string& path, const Options& options = Options(),
                      const Progress& progress = nullptr, const std::string& badly = "");
// The user's file as it is when the program's loader takes it, else its
// conversion: one verdict of the loader per file.
Served ServeModel(const std::string& path, const Options& options = Options(),
                  const Progress& progress = nullptr);

}  // namespace convert
