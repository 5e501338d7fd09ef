// Where the real 3DS files are looked for: beside the source tree.
#include "tests/support/real_files.h"

#include <filesystem>

namespace support {

const std::string& RealFilesDir() {
  static const std::string dir =
      std::filesystem::weakly_canonical(SPIN3DS_SOURCE_DIR "/../shared/models/real").string();
  return dir;
}

bool HaveRealFiles() { return std::filesystem::is_directory(RealFilesDir()); }

std::string RealFile(const std::string& name) { return RealFilesDir() + "/" + name; }

}  // namespace support
