// libFuzzer target: the checks of what a mesh file declares against what it
// holds, which run in the converter itself rather than in its isolated
// reader, so that no file may make them read past its bytes or overflow.
// The first byte of an input chooses the file name's extension; the rest
// is the file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "convert/declared.h"
#include "fuzz/declared_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string extension = fuzz::kDeclaredFormats[data[0] % fuzz::kDeclaredFormatCount];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string said = convert::MissingFromBytes(extension, bytes);
  // What is missing is said in one line, to be put after the file's name.
  if (said.find('\n') != std::string::npos) {
    fprintf(stderr, "fuzz_declared: not one short line: %s\n", said.c_str());
    abort();
  }
  return 0;
}
