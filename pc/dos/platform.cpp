// The platform interface on a real PC under DOS, in real mode: ports, BIOS
// and DOS services by inline assembly, video memory through FS, and the
// start-up that hooks the run-time error traps before the program body runs.
// Built with g++ -m16: pointers are 32-bit offsets into the one segment.
#include "pc/dos/dos.h"

#include "driver/program.h"
#include "pc/platform.h"

namespace {

// The traps the start-up hooks for the program's lifetime. DOS restores
// Ctrl-C and critical error from the PSP itself, so those two need no saving.
struct Trap {
  uint8_t vector;
  void (*entry)();
};
const Trap kTraps[] = {
    {0x00, TrapDivideError},
    {0x06, TrapInvalidOpcode},
};
const uint8_t kTrapCount = sizeof kTraps / sizeof kTraps[0];
pc::FarPtr SavedTrapVectors[kTrapCount];

const uint8_t kCtrlCVector = 0x23;
const uint8_t kCriticalErrorVector = 0x24;
const uint8_t kTooManyEntries = 211;  // a third distinct interrupt body

uint16_t Offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

pc::FarPtr FarAddress(const void* p) {
  return static_cast<uint32_t>(DataSegment) << 16 | Offset(p);
}

// INT 21h with AX and BX, CX, DX in, carry out; AX comes back in *ax.
bool Dos(uint16_t* ax, uint16_t bx, uint16_t cx, uint32_t dx) {
  bool carry;
  asm volatile("int $0x21" : "+a"(*ax), "=@ccc"(carry) : "b"(bx), "c"(cx), "d"(dx) : "memory");
  return !carry;
}

}  // namespace

extern "C" [[noreturn]] void DosStartup() {
  for (uint8_t i = 0; i < kTrapCount; ++i) {
    SavedTrapVectors[i] = pc::GetVector(kTraps[i].vector);
    pc::SetVector(kTraps[i].vector, FarAddress(reinterpret_cast<const void*>(kTraps[i].entry)));
  }
  pc::SetVector(kCtrlCVector, FarAddress(reinterpret_cast<const void*>(IgnoreBreak)));
  pc::SetVector(kCriticalErrorVector, FarAddress(reinterpret_cast<const void*>(FailCriticalError)));
  DosTestStart();
  ProgramMain();
}

namespace pc {

uint8_t InByte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void OutByte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

uint16_t InWord(uint16_t port) {
  uint16_t value;
  asm volatile("inw %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void OutWord(uint16_t port, uint16_t value) {
  asm volatile("outw %0, %w1" : : "a"(value), "Nd"(port));
}

// "memory": nothing the compiler caches may move across a change of IF.
void DisableInterrupts() { asm volatile("cli" : : : "memory"); }
void EnableInterrupts() { asm volatile("sti" : : : "memory"); }
void Halt() { asm volatile("hlt" : : : "memory"); }
void EnableAndHalt() { asm volatile("sti\n\thlt" : : : "memory"); }

FarPtr GetVector(uint8_t vector) {
  uint16_t segment, offset;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%ax\n\t"
      "popw %%es"
      : "=a"(segment), "=b"(offset)
      : "a"(static_cast<uint16_t>(0x3500 | vector)));
  return static_cast<uint32_t>(segment) << 16 | offset;
}

void SetVector(uint8_t vector, FarPtr address) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | vector)), "d"(address & 0xFFFF), "b"(address >> 16)
      : "memory");
}

FarPtr InterruptEntry(InterruptBody body) {
  static InterruptBody registered[2];
  void (*const stubs[2])() = {InterruptStub0, InterruptStub1};
  for (uint8_t i = 0; i < 2; ++i) {
    if (registered[i] == nullptr) {
      registered[i] = body;
      EntryBody[i] = DosTestWrapBody(i, body);
    }
    if (registered[i] == body) return FarAddress(reinterpret_cast<const void*>(stubs[i]));
  }
  Exit(kTooManyEntries);
}

void VideoWriteByte(uint16_t offset, uint8_t value) {
  asm volatile("movb %b1, %%fs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "q"(value));
  DosTestVideoWrite();
}

void VideoWriteWord(uint16_t offset, uint16_t value) {
  asm volatile("movw %w1, %%fs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "r"(value));
  DosTestVideoWrite();
}

// REP STOSD stores through ES, so ES takes the video segment from FS for
// the fill: two words a store, and an odd count's last word by STOSW (the
// carry of the halving). A fill that would run past offset FFFFh wraps word
// by word.
void VideoFillWords(uint16_t offset, uint16_t value, uint16_t count) {
  if (static_cast<uint32_t>(offset) + 2u * count > 0x10000u) {
    for (; count != 0; --count, offset = static_cast<uint16_t>(offset + 2))
      VideoWriteWord(offset, value);
    return;
  }
  uint32_t di = offset, cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "popw %%es\n\t"
      "cld\n\t"
      "shrl $1, %%ecx\n\t"
      "rep stosl\n\t"
      "jnc 1f\n\t"
      "stosw\n"
      "1:\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx)
      : "a"(value * 0x10001u)
      : "memory", "cc");
  for (uint16_t i = 0; i < count; ++i) DosTestVideoWrite();
}

// Some video BIOSes do not keep SI, DI or BP; save everything.
void BiosSetMode(uint8_t mode) {
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "pushw %%gs\n\t"
      "int $0x10\n\t"
      "popw %%gs\n\t"
      "popw %%fs\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal"
      :
      : "a"(static_cast<uint16_t>(mode))
      : "memory");
}

bool OpenFile(const char* name, FileHandle* handle) {
  uint16_t ax = 0x3D00;  // open, read only
  if (!Dos(&ax, 0, 0, Offset(name))) return false;
  *handle = ax;
  return true;
}

int32_t ReadFile(FileHandle handle, void* buffer, uint16_t count) {
  uint16_t ax = 0x3F00;
  if (!Dos(&ax, handle, count, Offset(buffer))) return -1;
  return ax;
}

bool SeekFile(FileHandle handle, uint32_t position) {
  uint16_t ax = 0x4200;  // from the start of the file
  return Dos(&ax, handle, static_cast<uint16_t>(position >> 16), position & 0xFFFF);
}

void CloseFile(FileHandle handle) {
  uint16_t ax = 0x3E00;
  Dos(&ax, handle, 0, 0);
}

// Handle 1 rather than the console, so that a redirection catches the line.
void WriteLine(const char* text) {
  static const char kEndOfLine[] = "\r\n";
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  uint16_t ax = 0x4000;
  Dos(&ax, 1, length, Offset(text));
  ax = 0x4000;
  Dos(&ax, 1, 2, Offset(kEndOfLine));
}

void EndProcess(uint8_t code) {
  for (uint8_t i = 0; i < kTrapCount; ++i) SetVector(kTraps[i].vector, SavedTrapVectors[i]);
  DosTestEnd();
  uint16_t ax = static_cast<uint16_t>(0x4C00 | code);
  for (;;) Dos(&ax, 0, 0, 0);
}

}  // namespace pc
