// One conversion for every front end: any mesh file the import library
// reads becomes a model file the program accepts (simplified to its limits,
// centred, scaled, turned outward, written as 3DS and checked with the
// program's own loader), and a file the program accepts already is served
// as it is. Every outcome is one line that names the user's file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/fit.h"
#include "convert/isolated.h"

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
  std::string error;  // one line naming the file, when ok is false
  bool read = false;  // the import library read the file (counts below are set)
  size_t meshes = 0, read_vertices = 0, read_faces = 0;
  bool simplified = false, reversed = false;
  Model model;
  std::vector<uint8_t> file;  // the checked 3DS file, when ok
  std::string summary;        // "name: 1310 vertices, 2480 faces → 801, 1201; ..."
};

Converted Convert(const std::string& path, const Options& options,
                  const Progress& progress = nullptr);

// text as one line a door can show: control bytes become spaces, bytes
// that are not UTF-8 question marks, and a line of more than 200
// characters is cut, marked with "...".
std::string Printable(const std::string& text);

// "1 face", "2 faces".
std::string Counted(size_t n, const char* one, const char* many);

// The file a front end serves as the program's model.
struct Served {
  bool ok = false;
  bool converted = false;
  std::string path;  // the user's own file, or the converted one
  std::string line;  // what was done or why not; empty when served as it is
  std::shared_ptr<const std::string> scratch;  // the converted file, removed with the last copy
};

// Whether the program's loader takes the file as it is: a regular file that
// holds all it declares (a 3DS file cut short is not taken, whatever the
// loader makes of its start) and that the loader accepts. Call these with no
// machine running on this thread.
bool TakenAsIs(const std::string& path);
// The user's file as it is when the program's loader takes it, else its
// conversion.
Served ServeModel(const std::string& path, const Options& options = Options(),
                  const Progress& progress = nullptr);

}  // namespace convert
