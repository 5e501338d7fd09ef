// The virtual PC's inspection face, for tests and benchmarks: a Machine that
// also answers what its devices hold now, and lets benchmarks write video
// memory directly. Hosts see only pc/virtual/machine.h.
#pragma once
#include <stdint.h>

#include <vector>

#include "pc/virtual/machine.h"

namespace vpc {

// A port write as the machine saw it, in order.
struct PortWrite {
  uint16_t port;
  uint16_t value;
  bool word;
};

class InspectedMachine : public Machine {
 public:
  using Machine::Machine;

  // While a machine exists the platform calls reach it, also outside Run, so
  // unit tests can call program functions directly and inspect the result.
  // (An end of the program outside Run fails the calling test loudly.)
  uint8_t VideoByte(int plane, uint16_t offset) const;
  // Renders what the VGA would scan out now (320x200 RGB24).
  void ScanOut(uint8_t* rgb) const;
  // Renders the 320x200 frame that starts at a chosen plane offset.
  void ScanOutAt(uint16_t start, uint8_t* rgb) const;
  // Every port write so far, in order (tests of register sequences),
  // including those of the BIOS handlers (their EOIs).
  const std::vector<PortWrite>& PortWrites() const;
  void ClearPortWrites();

  uint16_t DisplayStart() const;  // as latched at the last retrace start
  uint8_t VideoMode() const;
  uint32_t BiosTicks() const;
  uint32_t BiosKeysBuffered() const;
  bool InterruptsEnabled() const;
  Contract CheckContract() const;  // the contract as it stands now
  // Where the CPU is, for tests that pick a moment of the run: handlers
  // running now (0: the foreground), the PIC's in-service register, and the
  // interrupts delivered since the machine started.
  int InterruptDepth() const;
  uint8_t IrqsInService() const;
  uint64_t InterruptsServed() const;
  // The DAC's entry for a colour index: red, green, blue, 6 bits each.
  const uint8_t* DacEntry(uint8_t index) const;
  // One plane of video memory (64 KB), for benchmarks that prepare or
  // measure writes to it directly.
  uint8_t* Plane(int plane);
};

}  // namespace vpc
