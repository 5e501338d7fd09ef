// Upper-casing for the object filter: only the 26 ASCII letters are known,
// so names compare the same on every code page.
#include "loader/upcase.h"

void UpperCase(char* target, const char* source) {
  int i = 0;
  for (; i < 255 && source[i] != 0; ++i) {
    char c = source[i];
    target[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  }
  target[i] = 0;
}
