// The platform interface on the virtual PC: every call lands on the machine
// that exists now. Video memory writes go straight to the VGA's write path;
// port accesses, STI and HLT are interrupt points.
#include <stdio.h>
#include <stdlib.h>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/board.h"

namespace {

vpc::Board& Machine() {
  if (!vpc::current) {
    fprintf(stderr, "virtual PC: a platform call was made while no vpc::Machine exists\n");
    abort();
  }
  return *vpc::current;
}

}  // namespace

namespace pc {

uint8_t InByte(uint16_t port) { return Machine().In8(port); }
// The sequencer writes of the draw loop mostly come where nothing else is
// due: they then take the port's time and set the register, as Out8 would.
void OutByte(uint16_t port, uint8_t value) {
  vpc::Board& m = Machine();
  if ((port == pc::SEQUENCER_INDEX || port == pc::SEQUENCER_DATA) && m.QuietPortAccess()) {
    m.clock.now += m.config.port_cost_ns;
    m.vga.WriteSequencer(port, value);
    return;
  }
  m.Out8(port, value);
}
uint16_t InWord(uint16_t port) { return Machine().In16(port); }
void OutWord(uint16_t port, uint16_t value) { Machine().Out16(port, value); }

void DisableInterrupts() { Machine().interrupt_flag = false; }
void EnableInterrupts() { Machine().EnableInterrupts(); }
void Halt() { Machine().Halt(false); }
void EnableAndHalt() { Machine().Halt(true); }

FarPtr GetVector(uint8_t vector) { return Machine().vectors[vector]; }
void SetVector(uint8_t vector, FarPtr address) { Machine().vectors[vector] = address; }
FarPtr InterruptEntry(InterruptBody body) { return Machine().EntryFor(body); }

void CallAsInterrupt(FarPtr handler) {
  vpc::Board& m = Machine();
  m.RunHandler(handler, m.interrupt_flag);
  // After the handler's IRET a pending interrupt is taken at once.
  if (m.interrupt_flag && m.pic.AnyRequest()) m.Deliver();
}

void VideoWriteByte(uint16_t offset, uint8_t value) { Machine().vga.WriteByte(offset, value); }
void VideoWriteWord(uint16_t offset, uint16_t value) {
  vpc::Vga& vga = Machine().vga;
  vga.WriteByte(offset, value & 0xFF);
  vga.WriteByte(static_cast<uint16_t>(offset + 1), value >> 8);
}

void VideoFillWords(uint16_t offset, uint16_t value, uint16_t count) {
  Machine().vga.FillWords(offset, value, count);
}

void BiosSetMode(uint8_t mode) {
  vpc::Board& m = Machine();
  m.vga.SetMode(mode);
  m.mode_changed = true;
}

bool OpenFile(const char* name, FileHandle* handle) { return Machine().dos.Open(name, handle); }
int32_t ReadFile(FileHandle handle, void* buffer, uint16_t count) {
  return Machine().dos.Read(handle, buffer, count);
}
bool SeekFile(FileHandle handle, uint32_t position) { return Machine().dos.Seek(handle, position); }
void CloseFile(FileHandle handle) { Machine().dos.Close(handle); }

void WriteLine(const char* text) {
  std::string& out = Machine().stdout_text;
  out += text;
  out += "\r\n";
}

}  // namespace pc
