// The platform interface: everything the program asks of the PC.
// Two machines implement it: the virtual PC (pc/virtual) and real-mode DOS
// (pc/dos). The program modules reach the hardware only through these calls.
#pragma once
#include <stdint.h>

namespace pc {

// I/O ports. On the virtual PC every port access is an interrupt point.
uint8_t InByte(uint16_t port);
void OutByte(uint16_t port, uint8_t value);
uint16_t InWord(uint16_t port);
void OutWord(uint16_t port, uint16_t value);

// CLI, STI (an interrupt point), and HLT: wait until the next interrupt has
// been served. Halt is where a machine may let time pass. An interrupt that
// comes just before a HLT is served before it and does not end it; STI
// immediately followed by HLT closes that gap, since STI takes effect only
// after the next instruction: an interrupt pending then ends the HLT.
void DisableInterrupts();
void EnableInterrupts();
void Halt();
void EnableAndHalt();

// A real-mode far address: segment in the high word, offset in the low word.
typedef uint32_t FarPtr;
typedef void (*InterruptBody)();

// DOS get (INT 21h AH 35h) and set (AH 25h) interrupt vector.
FarPtr GetVector(uint8_t vector);
void SetVector(uint8_t vector, FarPtr address);
// The far address of an interrupt entry that saves the registers, runs body
// and returns with IRET. At most two distinct bodies are supported.
FarPtr InterruptEntry(InterruptBody body);
// Calls a handler the way an interrupt would: flags pushed, far call.
void CallAsInterrupt(FarPtr handler);

// Video memory at segment A000h. Byte writes go through the VGA map mask.
void VideoWriteByte(uint16_t offset, uint8_t value);
void VideoWriteWord(uint16_t offset, uint16_t value);
// The block form of the same writes, for the clears that would otherwise
// make a call per word: count word writes of value from offset upward,
// wrapping within the segment as single writes would.
void VideoFillWords(uint16_t offset, uint16_t value, uint16_t count);

// BIOS INT 10h AH 00h: set video mode.
void BiosSetMode(uint8_t mode);

// DOS file services (INT 21h AH 3Dh read-only, 3Fh, 42h, 3Eh).
typedef uint16_t FileHandle;
bool OpenFile(const char* name, FileHandle* handle);
// Reads up to count bytes; returns the number read, or -1 on an error.
int32_t ReadFile(FileHandle handle, void* buffer, uint16_t count);
bool SeekFile(FileHandle handle, uint32_t position);
void CloseFile(FileHandle handle);

// Writes text and CR LF to standard output.
void WriteLine(const char* text);

// The chain of termination handlers. A module that must act at the end saves
// ExitHead(), installs its own handler with SetExitHead, and its handler first
// puts the saved head back. Exit runs the chain, then ends the process.
typedef void (*ExitHandler)();
ExitHandler ExitHead();
void SetExitHead(ExitHandler handler);
uint8_t ExitCode();
[[noreturn]] void Exit(uint8_t code);

}  // namespace pc

namespace pc {
// Implemented by each machine; called only by Exit once the chain has run.
[[noreturn]] void EndProcess(uint8_t code);
}  // namespace pc
