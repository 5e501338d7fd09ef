// The inspection face: read-outs of the board's devices for tests and
// benchmarks.
#include "pc/virtual/inspect.h"

#include "pc/virtual/board.h"

namespace vpc {

uint8_t InspectedMachine::VideoByte(int plane, uint16_t offset) const {
  return board().Video().PlaneByte(plane, offset);
}
// The buffer must hold 320 * 200 * 3 = 192000 bytes. The picture begins at the latched start, so a
// start address set since the last retrace does not show yet.
void InspectedMachine::ScanOut(uint8_t* rgb) const {
  board().Video().ScanOut(board().Video().DisplayedStart(), rgb);
}
void InspectedMachine::ScanOutAt(uint16_t start, uint8_t* rgb) const {
  board().Video().ScanOut(start, rgb);
}
// This refers to the board's live log: later port writes can move its storage and a clear empties
// it, so copy what must outlast either.
const std::vector<PortWrite>& InspectedMachine::PortWrites() const { return board().PortWrites(); }
// Logging stops once port_write_log_limit entries are held, so clearing also makes room for new
// ones.
void InspectedMachine::ClearPortWrites() { board().ClearPortWrites(); }
uint16_t InspectedMachine::DisplayStart() const { return board().Video().DisplayedStart(); }
uint8_t InspectedMachine::VideoMode() const { return board().Video().Mode(); }
uint32_t InspectedMachine::BiosTicks() const { return board().BiosData().Ticks(); }
uint32_t InspectedMachine::BiosKeysBuffered() const { return board().BiosData().KeysBuffered(); }
// The CPU's IF alone; what the PIC masks or holds back is not considered.
bool InspectedMachine::InterruptsEnabled() const { return board().InterruptFlag(); }
Contract InspectedMachine::CheckContract() const { return board().CheckContract(); }
int InspectedMachine::InterruptDepth() const { return board().InterruptDepth(); }
uint8_t InspectedMachine::IrqsInService() const {
  return board().InterruptController().InService();
}
uint64_t InspectedMachine::InterruptsServed() const { return board().InterruptsServed(); }
const uint8_t* InspectedMachine::DacEntry(uint8_t index) const {
  return board().Video().DacEntry(index);
}
// Writes through this pointer pass no port, so they cost no virtual time and give no interrupt
// point.
uint8_t* InspectedMachine::Plane(int plane) { return board().Video().PlaneData(plane); }

}  // namespace vpc
