// The block routines the compiler emits calls to for copies and clears of
// whole records. String instructions on ES = DS, the one segment.
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

// An overlapping copy to a higher address runs backwards, from the last byte.
void* memmove(void* destination, const void* source, size_t count) {
  if (destination <= source || static_cast<const char*>(source) + count <= destination) {
    return memcpy(destination, source, count);
  }
  char* d = static_cast<char*>(destination) + count - 1;
  const char* s = static_cast<const char*>(source) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return destination;
}

}  // extern "C"
