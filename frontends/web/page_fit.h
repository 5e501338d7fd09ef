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

// What the native tools make of a file before its import, for the file the
// user picked (name, as the user's system names it, and its bytes): refused
// when it holds less than it declares; else whether the program's loader
// takes it as it is, and, when it does but shows it badly, the line saying
// it is scaled to fit.
struct PageJudged {
  std::string refused;  // the whole line, when cut short
  bool taken = false;
  std::string scaled;  // the whole line, when taken but shown badly
  bool Served() const { return taken && scaled.empty(); }
};

PageJudged JudgeFile(const std::string& name, const std::string& bytes);

}  // namespace page
