// The 8253/8254 programmable interval timer, channel 0: the control word,
// low/high count loading, the output edges that raise IRQ 0 (also the one a
// control word makes when it sets a low OUT high), and the latched read-back
// that falls by two per input clock in mode 3.
#pragma once
#include <stdint.h>

#include "pc/virtual/clock.h"

namespace vpc {

constexpr uint32_t kPitFullCount = 65536;  // a written count of 0

class Pit {
 public:
  Pit();

  uint8_t Read(uint16_t port, Nanos now);
  // Returns why the write sets what the model does not count (modes 1, 4
  // and 5, BCD, read-back, a count written again without a control word),
  // or nullptr.
  const char* Write(uint16_t port, uint8_t value, Nanos now);

  // Time of the next rising edge of channel 0's output (IRQ 0), or kNever.
  Nanos NextEdge() const;
  // The edge NextEdge() announced has happened.
  void PassEdge();
  // Channel 0 counts 65536 in mode 3, as the BIOS leaves it.
  bool AtBiosRate() const { return counting_ && mode_ == 3 && reload_ == kPitFullCount; }
  uint32_t Reload() const { return reload_; }
  uint8_t Mode() const { return mode_; }

 private:
  uint16_t CountAt(Nanos now) const;
  bool OutputHigh(Nanos now) const;

  // Channel 0. The count runs on the absolute input-clock grid: it was
  // (re)loaded at input clock start_clock_.
  uint8_t mode_ = 3;
  uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
  uint32_t reload_ = kPitFullCount;
  bool counting_ = true;
  uint64_t start_clock_ = 0;
  uint64_t edges_passed_ = 0;
  // The rising edge of a control word, not yet passed.
  bool control_edge_ = false;
  Nanos control_edge_at_ = 0;
  bool write_high_next_ = false;
  uint8_t low_byte_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  bool read_high_next_ = false;
  uint8_t other_channels_[2] = {};
};

}  // namespace vpc
