// The programmable interval timer. Only channel 0 is modelled: it drives
// IRQ 0. Channels 1 and 2 accept their writes and read back what was written.
// Settings of channel 0 the model would count wrongly are refused.
#include "pc/virtual/pit.h"

#include "pc/ports.h"

namespace vpc {
namespace {

// Control word fields.
constexpr uint8_t ChannelOf(uint8_t control) { return control >> 6; }
constexpr uint8_t kReadBack = 3;             // in the channel field
constexpr uint8_t kReadBackChannel0 = 0x02;  // a read-back command's channel 0 bit
constexpr uint8_t kBcdBit = 0x01;
constexpr uint8_t AccessOf(uint8_t control) { return (control >> 4) & 3; }
constexpr uint8_t ModeOf(uint8_t control) {
  // Modes 6 and 7 are modes 2 and 3.
  return ((control >> 1) & 7) >= 6 ? ((control >> 1) & 7) - 4 : (control >> 1) & 7;
}
constexpr uint8_t kAccessLatch = 0;
constexpr uint8_t kAccessLow = 1;
constexpr uint8_t kAccessHigh = 2;

}  // namespace

Pit::Pit() {}

uint16_t Pit::CountAt(Nanos now) const {
  if (!counting_) return static_cast<uint16_t>(reload_);
  uint64_t elapsed = TicksAt(now, pc::PIT_INPUT_HZ) - start_clock_;
  uint64_t n = reload_;
  switch (mode_) {
    case 3: {
      // Square wave: each half period the count is reloaded and falls by two
      // per clock; an odd count gives a first half one clock longer.
      uint64_t phase = elapsed % n, first_half = (n + 1) / 2;
      if (phase >= first_half) phase -= first_half;
      return static_cast<uint16_t>(n - 2 * phase);
    }
    case 2: return static_cast<uint16_t>(n - elapsed % n);
    default: return static_cast<uint16_t>(n - elapsed);  // mode 0 counts on through 0
  }
}

// Modes 2 and 3 keep OUT high but for the low half of the square wave or the
// last clock of each count; mode 0 keeps it low until the count runs out
// (the other modes are refused). A new control word sets OUT at once: high
// for every mode but 0.
bool Pit::OutputHigh(Nanos now) const {
  if (!counting_) return mode_ != 0;
  const uint64_t elapsed = TicksAt(now, pc::PIT_INPUT_HZ) - start_clock_;
  switch (mode_) {
    case 3: return elapsed % reload_ < (reload_ + 1) / 2;
    case 2: return elapsed % reload_ != reload_ - 1;
    default: return elapsed >= reload_;
  }
}

Nanos Pit::NextEdge() const {
  if (control_edge_) return control_edge_at_;
  if (!counting_) return kNever;
  if (mode_ != 2 && mode_ != 3 && edges_passed_ > 0) return kNever;  // one-shot
  return TimeOfTick(start_clock_ + (edges_passed_ + 1) * reload_, pc::PIT_INPUT_HZ);
}

void Pit::PassEdge() {
  if (control_edge_)
    control_edge_ = false;
  else
    ++edges_passed_;
}

uint8_t Pit::Read(uint16_t port, Nanos now) {
  if (port == pc::PIT_COMMAND) return 0xFF;
  if (port != pc::PIT_CHANNEL0) return other_channels_[port - pc::PIT_CHANNEL0 - 1];
  uint16_t value = latched_ ? latch_ : CountAt(now);
  uint8_t byte;
  if (access_ == kAccessLow) {
    byte = value & 0xFF;
    latched_ = false;
  } else if (access_ == kAccessHigh) {
    byte = value >> 8;
    latched_ = false;
  } else {
    byte = read_high_next_ ? value >> 8 : value & 0xFF;
    if (read_high_next_) latched_ = false;
    read_high_next_ = !read_high_next_;
  }
  return byte;
}

const char* Pit::Write(uint16_t port, uint8_t value, Nanos now) {
  if (port == pc::PIT_COMMAND) {
    if (ChannelOf(value) == kReadBack && (value & kReadBackChannel0))
      return "the PIT's read-back command for channel 0, which the model does not answer";
    if (ChannelOf(value) != 0) return nullptr;
    if (AccessOf(value) == kAccessLatch) {
      // A second latch before the first was read keeps the first.
      if (!latched_) latched_ = true, latch_ = CountAt(now);
      return nullptr;
    }
    if (value & kBcdBit) return "PIT channel 0 set to count in BCD, which the model does not count";
    const uint8_t mode = (value >> 1) & 7;
    if (mode == 1 || mode == 4 || mode == 5)
      return "PIT channel 0 set to mode 1, 4 or 5, which the model does not count";
    // A new mode stops the count until a full count has been written. OUT
    // going high with it is a rising edge, an IRQ 0, if it was low.
    const bool was_high = OutputHigh(now);
    access_ = AccessOf(value);
    mode_ = ModeOf(value);
    counting_ = false;
    if (!was_high && OutputHigh(now)) control_edge_ = true, control_edge_at_ = now;
    write_high_next_ = false;
    read_high_next_ = false;
    latched_ = false;
    return nullptr;
  }
  if (port != pc::PIT_CHANNEL0) {
    if (port > pc::PIT_CHANNEL0 && port < pc::PIT_COMMAND)
      other_channels_[port - pc::PIT_CHANNEL0 - 1] = value;
    return nullptr;
  }
  // The chip takes such a count at the end of the period (modes 2 and 3) or
  // stops between its bytes (mode 0); the model would restart at once.
  if (counting_ && !write_high_next_)
    return "PIT channel 0 count rewritten without a control word, which the model does not "
           "count";
  uint16_t count;
  if (access_ == kAccessLow) {
    count = value;
  } else if (access_ == kAccessHigh) {
    count = static_cast<uint16_t>(value << 8);
  } else if (!write_high_next_) {
    low_byte_ = value;
    write_high_next_ = true;
    return nullptr;
  } else {
    count = static_cast<uint16_t>(value << 8 | low_byte_);
    write_high_next_ = false;
  }
  reload_ = count == 0 ? kPitFullCount : count;
  counting_ = true;
  start_clock_ = TicksAt(now, pc::PIT_INPUT_HZ);
  edges_passed_ = 0;
  return nullptr;
}

}  // namespace vpc
