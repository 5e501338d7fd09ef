// Loads many model files quickly: one virtual PC in the test process runs
// the loader once per file, the way the program calls it, and reports what
// it said or stored, to compare with the reference reading.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "pc/virtual/machine.h"
#include "tests/robustness/reference.h"
#include "tests/support/folder.h"

namespace robust {

struct LoadResult {
  int exit_code = -1;
  std::string stdout_text;
  std::string failure;  // the machine stopped the run
  bool video_mode_changed = false;
  Expected got;  // message (CR LF taken off) or the stored mesh
};

class LoadRig {
 public:
  explicit LoadRig(vpc::Config config = vpc::Config());
  ~LoadRig();
  LoadResult Load(const std::vector<uint8_t>& file);

 private:
  support::TempFolder folder_;
  vpc::Machine* machine_;
};

// Empty when the result is what the reference expects, else what differs.
std::string Compare(const LoadResult& r, const Expected& e);

}  // namespace robust
