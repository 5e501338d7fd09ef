// The termination chain, shared by both machines: Exit runs every handler
// from the head down, each of which first puts back the head it replaced.
#include "pc/platform.h"

namespace pc {
namespace {
ExitHandler Head;
uint8_t Code;
}  // namespace

ExitHandler ExitHead() { return Head; }
void SetExitHead(ExitHandler handler) { Head = handler; }
uint8_t ExitCode() { return Code; }

void Exit(uint8_t code) {
  Code = code;
  while (Head) {
    ExitHandler handler = Head;
    Head = nullptr;  // a handler that forgets to restore cannot run twice
    handler();
  }
  EndProcess(Code);
}
}  // namespace pc
