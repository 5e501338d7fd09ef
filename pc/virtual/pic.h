// The 8259 interrupt controller: edge-latched requests, the in-service
// register with fixed priority (IRQ 0 highest), non-specific and specific
// end of interrupt, the mask register, and a tally that checks every
// delivered IRQ got exactly one end of interrupt.
#pragma once
#include <stdint.h>

namespace vpc {

constexpr uint8_t kIrqTimer = 0;
constexpr uint8_t kIrqKeyboard = 1;
constexpr uint8_t kFirstIrqVector = 8;

class Pic {
 public:
  uint8_t Read(uint16_t port) const;
  void Write(uint16_t port, uint8_t value);

  // A rising edge on an IRQ line. A request already pending stays one.
  void Raise(uint8_t irq) { requests_ |= static_cast<uint8_t>(1 << irq); }
  bool AnyRequest() const { return requests_ != 0; }
  // The IRQ the CPU would be given now, or -1: the highest-priority unmasked
  // request above everything in service.
  int Deliverable() const;
  // The CPU took the IRQ: it moves from request to in service.
  void Acknowledge(int irq);

  uint8_t InService() const { return in_service_; }
  uint8_t Requests() const { return requests_; }
  // Every delivered IRQ had its end of interrupt, and no end of interrupt
  // came with nothing in service.
  bool Balanced() const { return in_service_ == 0 && !stray_eoi_; }
  // Starts a new tally (a new program run).
  void ResetTally() { stray_eoi_ = false; }

 private:
  void EndOfInterrupt(int irq);

  uint8_t requests_ = 0;
  uint8_t in_service_ = 0;
  uint8_t mask_ = 0;
  bool read_in_service_ = false;
  bool stray_eoi_ = false;
};

}  // namespace vpc
