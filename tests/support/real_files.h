// The real 3DS files made by others, kept beside the repository in
// ../shared/models/real; a clone of the repository alone has none, and the
// tests that need them then skip, naming the folder.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace support {

const std::string& RealFilesDir();
bool HaveRealFiles();
std::string RealFile(const std::string& name);

}  // namespace support

#define SKIP_WITHOUT_REAL_FILES()                                                \
  do {                                                                           \
    if (!support::HaveRealFiles())                                               \
      GTEST_SKIP() << "needs the real 3DS files in " << support::RealFilesDir(); \
  } while (0)
