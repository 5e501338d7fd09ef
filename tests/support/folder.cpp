// Scratch folders: mkdtemp gives each one a name no other test or process
// holds, so tests of one binary, and binaries run side by side, never meet.
#include "tests/support/folder.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace support {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "spin3ds-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer; pattern
  // then holds the real name.
  if (!mkdtemp(&pattern[0])) {
    std::perror("mkdtemp");
    std::abort();
  }
  dir_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the test process.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string TempFolder::Path(const std::string& name) const {
  // The name must be relative: joining an absolute one would discard dir_.
  return (fs::path(dir_) / name).string();
}

void TempFolder::Put(const std::string& name, const std::string& bytes) const {
  fs::create_directories(fs::path(Path(name)).parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // Put returns.
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
}

void TempFolder::Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
  Put(name, std::string(bytes.begin(), bytes.end()));
}

void TempFolder::Copy(const std::string& from, const std::string& name) const {
  fs::create_directories(fs::path(Path(name)).parent_path());
  // Without this option copy_file fails when the target exists.
  fs::copy_file(from, Path(name), fs::copy_options::overwrite_existing);
}

std::string TempFolder::Read(const std::string& name) const { return ReadFile(Path(name)); }

bool TempFolder::Has(const std::string& name) const { return fs::exists(Path(name)); }

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // A file that did not open adds nothing, so the result is empty, just as for an empty file.
  text << file.rdbuf();
  return text.str();
}

}  // namespace support
