// The page's conversion after its import: the triangles the import library
// read, through the converter's own steps (convert/pipeline.h), to the
// checked file and the words the native tools say. Built into the page's
// WebAssembly and, for the test that compares the two, natively.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace page {

struct PageFit {
  bool ok = false;
  std::vector<uint8_t> file;  // the checked OBJMODEL.3DS
  std::string outcome;        // "1310 vertices, 2480 faces → 801, 1201; ..."
  std::string error;          // what follows the file's name, when not ok
  size_t repeated = 0;        // faces left out for repeating one before them
  bool reversed = false;
};

PageFit FitTriangles(const float* xyz, int vertices, const uint32_t* corners, int faces);

}  // namespace page
