// The platform interface on the virtual PC: every call lands on the machine
// that exists now. Video memory writes go straight to the VGA's write path;
// port accesses, STI and HLT are interrupt points.
#include <stdio.h>
#include <stdlib.h>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/board.h"

namespace {

// Gives the program its hardware and DOS calls by handing each one to the board that vpc::current
// points to. The functions here keep no state and look the board up afresh on every call, so a
// machine must exist before the first of them runs. Without one the process prints a message and
// aborts.
vpc::Board& CurrentBoard() {
  if (!vpc::current) {
    fprintf(stderr, "virtual PC: a platform call was made while no vpc::Machine exists\n");
    // Board::Fail cannot serve here, since it is a member and there is no board to call it on.
    abort();
  }
  return *vpc::current;
}

}  // namespace

namespace pc {

uint8_t InByte(uint16_t port) { return CurrentBoard().In8(port); }
void OutByte(uint16_t port, uint8_t value) { CurrentBoard().Out8(port, value); }
uint16_t InWord(uint16_t port) { return CurrentBoard().In16(port); }
void OutWord(uint16_t port, uint16_t value) { CurrentBoard().Out16(port, value); }

void DisableInterrupts() { CurrentBoard().DisableInterrupts(); }
void EnableInterrupts() { CurrentBoard().EnableInterrupts(); }
void Halt() { CurrentBoard().Halt(false); }
// One call with a flag, since a separate EnableInterrupts is itself an interrupt point: an
// interrupt taken there would be over before the halt began to wait for it.
void EnableAndHalt() { CurrentBoard().Halt(true); }

FarPtr GetVector(uint8_t vector) { return CurrentBoard().Vector(vector); }
void SetVector(uint8_t vector, FarPtr address) { CurrentBoard().SetVector(vector, address); }
FarPtr InterruptEntry(InterruptBody body) { return CurrentBoard().EntryFor(body); }
void CallAsInterrupt(FarPtr handler) { CurrentBoard().CallAsInterrupt(handler); }

void VideoWriteByte(uint16_t offset, uint8_t value) {
  CurrentBoard().Video().WriteByte(offset, value);
}
void VideoWriteWord(uint16_t offset, uint16_t value) {
  vpc::Vga& vga = CurrentBoard().Video();
  vga.WriteByte(offset, value & 0xFF);
  // The cast wraps within the 64 KB segment: 1234h written at FFFFh puts 34h there and 12h at
  // 0000h.
  vga.WriteByte(static_cast<uint16_t>(offset + 1), value >> 8);
}
// The count is in words, so 32768 from offset 0 covers all 65536 bytes, and 0 writes nothing.
void VideoFillWords(uint16_t offset, uint16_t value, uint16_t count) {
  CurrentBoard().Video().FillWords(offset, value, count);
}
void BiosSetMode(uint8_t mode) { CurrentBoard().SetVideoMode(mode); }

bool OpenFile(const char* name, FileHandle* handle) {
  return CurrentBoard().DosFiles().Open(name, handle);
}
// The signed 32-bit result has room for any 16-bit count, 65535 included, without turning
// negative.
int32_t ReadFile(FileHandle handle, void* buffer, uint16_t count) {
  return CurrentBoard().DosFiles().Read(handle, buffer, count);
}
bool SeekFile(FileHandle handle, uint32_t position) {
  return CurrentBoard().DosFiles().Seek(handle, position);
}
void CloseFile(FileHandle handle) { CurrentBoard().DosFiles().Close(handle); }

void WriteLine(const char* text) { CurrentBoard().WriteLine(text); }

}  // namespace pc
