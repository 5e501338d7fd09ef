// The program's own loader, run on the virtual PC over a model file: what it
// stores from the file, or the line it refuses the file with; and the proof
// that a written model is accepted as exactly what was written.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "convert/fit.h"

namespace convert {

struct Loaded {
  bool accepted = false;
  std::string said;  // the loader's first line, when it refused
  Model model;       // what it stored, when it accepted
};
// path is served as the program's model file; the machine runs in a child
// process, so no machine may run on this thread.
Loaded LoadWithProgram(const std::string& path);

struct Verdict {
  bool accepted = false;
  bool ran = true;      // false when the check itself could not be made
  std::string problem;  // one line, when not accepted
};
Verdict VerifyWithLoader(const std::vector<uint8_t>& file, const Model& expected);

// The folder for scratch files: $TMPDIR when it names a folder, else /tmp.
std::string ScratchRoot();
// Writes all of bytes to fd; empty, or the system's reason it could not.
std::string WriteAll(int fd, const std::vector<uint8_t>& bytes);

// One formatted line on the machine's standard output, for bodies run on it.
void SayLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace convert
