// Building the one-line reports of the DOS test builds (stack use, frame
// counts) without a C library.
#pragma once
#include <stdint.h>

// Writes value in decimal at out and moves out past it.
inline void AppendNumber(char*& out, uint16_t value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
}
