// The model a front end serves the program: a file the user names (or
// drops), judged once by the program's own loader, served as it is when
// taken, else converted; and the machine's configuration that serves it
// under the program's model name.
#pragma once
#include <string>

#include "convert/convert.h"
#include "pc/virtual/machine.h"

namespace run {

// What the loader made of the file: served as it is, or converted (with
// why, when the loader took it but would show it badly).
struct Verdict {
  bool as_is = false;
  std::string badly;
};

// as_is serves the file unchanged without a look; otherwise the program's
// loader decides. Call with no machine running on this thread.
Verdict Judge(const std::string& path, bool as_is);
// The file served by a verdict already made.
convert::Served Serve(const std::string& path, Verdict verdict,
                      const convert::Progress& progress = nullptr);
// Both at once.
convert::Served Serve(const std::string& path, bool as_is,
                      const convert::Progress& progress = nullptr);

// Makes config serve the model under the program's model name (nothing
// changes for a model not ok).
void Offer(const convert::Served& model, vpc::Config* config);

}  // namespace run
