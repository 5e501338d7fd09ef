// The keyboard controller's ports: 60h data, 61h system control (bit 7 is
// the acknowledge), 64h status (bit 0: output buffer full).
#include "pc/virtual/kbc.h"

#include "pc/ports.h"

namespace vpc {
namespace {

constexpr uint8_t kOutputFull = 0x01;
constexpr uint8_t kStatusIdle = 0x14;  // system flag, keyboard not inhibited

}  // namespace

void Kbc::Queue(Nanos at, uint8_t byte) {
  auto it = queue_.end();
  while (it != queue_.begin() && (it - 1)->at > at) --it;
  queue_.insert(it, Byte{at, byte});
}

void Kbc::Enter() {
  data_ = queue_.front().value;
  queue_.pop_front();
  full_ = true;
  read_ = false;
}

uint8_t Kbc::Read(uint16_t port) {
  switch (port) {
    case pc::KEYBOARD_DATA:
      if (full_) read_ = true;
      return data_;
    case pc::KEYBOARD_CONTROL: return port61_;
    case pc::KEYBOARD_STATUS: return kStatusIdle | (full_ && !read_ ? kOutputFull : 0);
    default: return 0xFF;
  }
}

void Kbc::Write(uint16_t port, uint8_t value) {
  if (port != pc::KEYBOARD_CONTROL) return;
  // Raising bit 7 after the byte was read clears the buffer for the next.
  if ((value & pc::KEYBOARD_ACKNOWLEDGE) && !(port61_ & pc::KEYBOARD_ACKNOWLEDGE) && full_ && read_)
    full_ = false;
  port61_ = value;
}

}  // namespace vpc
