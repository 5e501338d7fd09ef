// The inspection face: read-outs of the board's devices for tests and
// benchmarks.
#include "pc/virtual/inspect.h"

#include "pc/virtual/board.h"

namespace vpc {

// The read-outs go straight to the board's devices and fields, bypassing In8 and Out8, which would
// charge port time and open an interrupt point, so a test can look between two accesses without
// moving the clock.
uint8_t InspectedMachine::VideoByte(int plane, uint16_t offset) const {
  return board().vga.PlaneByte(plane, offset);
}
// Uses the same latched start as the frame made at each retrace, but video memory as it is now.
// The buffer must hold 320 * 200 * 3 = 192000 bytes.
void InspectedMachine::ScanOut(uint8_t* rgb) const {
  board().vga.ScanOut(board().vga.DisplayedStart(), rgb);
}
void InspectedMachine::ScanOutAt(uint16_t start, uint8_t* rgb) const {
  board().vga.ScanOut(start, rgb);
}
// This is the live log, not a copy: later port writes may reallocate it, and ClearPortWrites
// empties it.
const std::vector<PortWrite>& InspectedMachine::PortWrites() const { return board().port_writes; }
void InspectedMachine::ClearPortWrites() { board().port_writes.clear(); }
uint16_t InspectedMachine::DisplayStart() const { return board().vga.DisplayedStart(); }
uint8_t InspectedMachine::VideoMode() const { return board().vga.Mode(); }
uint32_t InspectedMachine::BiosTicks() const { return board().bios.Ticks(); }
uint32_t InspectedMachine::BiosKeysBuffered() const { return board().bios.KeysBuffered(); }
bool InspectedMachine::InterruptsEnabled() const { return board().interrupt_flag; }
Contract InspectedMachine::CheckContract() const { return board().CheckContract(); }
int InspectedMachine::InterruptDepth() const { return board().depth; }
uint8_t InspectedMachine::IrqsInService() const { return board().pic.InService(); }
uint64_t InspectedMachine::InterruptsServed() const { return board().served; }
const uint8_t* InspectedMachine::DacEntry(uint8_t index) const {
  return board().vga.DacEntry(index);
}
uint8_t* InspectedMachine::Plane(int plane) { return board().vga.PlaneData(plane); }

}  // namespace vpc
