// Proof that a written model is accepted: the program's own loader reads
// the file on the virtual PC, and what it stored must be the model exactly.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/convert/fit.h"

namespace convert {

struct Verdict {
  bool accepted = false;
  std::string problem;  // one line, when not accepted
};

Verdict VerifyWithLoader(const std::vector<uint8_t>& file, const Model& expected);

}  // namespace convert
