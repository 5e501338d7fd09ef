// The interrupt controller's command port (20h: OCW2 end of interrupt, OCW3
// register select) and data port (21h: the mask register).
#include "pc/virtual/pic.h"

#include "pc/ports.h"

namespace vpc {
namespace {

// Command bytes: OCW2 has bits 4 and 3 clear, OCW3 has bit 3 set.
constexpr uint8_t kSpecificEoi = 0x60;  // low three bits: the IRQ
constexpr uint8_t kOcw3 = 0x08;
constexpr uint8_t kInitBit = 0x10;

int Lowest(uint8_t bits) {
  for (int i = 0; i < 8; ++i)
    if (bits & (1 << i)) return i;
  return 8;
}

}  // namespace

int Pic::Deliverable() const {
  int irq = Lowest(requests_ & ~mask_);
  return irq < Lowest(in_service_) ? irq : -1;
}

void Pic::Acknowledge(int irq) {
  requests_ &= static_cast<uint8_t>(~(1 << irq));
  in_service_ |= static_cast<uint8_t>(1 << irq);
}

void Pic::EndOfInterrupt(int irq) {
  if (irq > 7 || !(in_service_ & (1 << irq))) {
    stray_eoi_ = true;
    return;
  }
  in_service_ &= static_cast<uint8_t>(~(1 << irq));
}

uint8_t Pic::Read(uint16_t port) const {
  if (port == pc::PIC_DATA) return mask_;
  return read_in_service_ ? in_service_ : requests_;
}

void Pic::Write(uint16_t port, uint8_t value) {
  if (port == pc::PIC_DATA) {
    mask_ = value;
    return;
  }
  if (value & kInitBit) return;  // re-initialisation: the BIOS set-up stays
  if (value & kOcw3) {
    if (value & 0x02) read_in_service_ = value & 0x01;
    return;
  }
  if ((value & 0xE0) == pc::PIC_EOI)
    EndOfInterrupt(Lowest(in_service_));
  else if ((value & 0xE0) == kSpecificEoi)
    EndOfInterrupt(value & 7);
}

}  // namespace vpc
