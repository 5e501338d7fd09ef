// Everything a conversion does after the import library has read the file,
// the same in every front end: the mesh mended, simplified in the ways that
// suit different meshes, each result split at its creases, turned the way
// that shows the most front faces and placed, and the one most like the
// original kept, written as 3DS and checked with the program's loader.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/fidelity.h"
#include "convert/fit.h"

namespace convert {

// One way of simplifying that was tried, for the benchmarks.
struct Tried {
  std::string how;
  double seconds = 0;
  size_t vertices = 0, faces = 0;
  Likeness likeness;
};

struct Fitted {
  bool ok = false;
  std::string error;    // what is wrong, to follow the file's name, when ok is false
  size_t repeated = 0;  // faces left out for repeating one before them
  bool simplified = false, reversed = false;
  std::string how;  // the simplification kept, empty when none was needed
  Model model;
  std::vector<uint8_t> file;  // the checked 3DS file, when ok
  Likeness likeness;          // the model against the mesh read
  double original_front = 0;  // the mesh read's FrontShare
  double capacity = 0;        // the larger of the shares of vertices and faces used
  std::vector<Tried> tried;
};

// The size of the pictures the choice is made on.
const int kChoicePicture = 256;

Fitted FitMesh(const Mesh& read, size_t maxFaces, size_t maxVertices,
               const std::function<void(const std::string& doing)>& progress = nullptr);

// "44372 vertices, 75730 faces → 801, 1201; simplified, outline kept 96 %":
// the words after the file's name.
std::string Outcome(size_t read_vertices, size_t read_faces, const Fitted& fitted);

// "1 face", "2 faces".
std::string Counted(size_t n, const char* one, const char* many);

}  // namespace convert
