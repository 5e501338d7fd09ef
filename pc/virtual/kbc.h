// The keyboard controller: a time-ordered queue of set-1 scancode bytes, the
// one-byte output buffer behind port 60h that raises IRQ 1 when filled, and
// the port 61h bit-7 acknowledge that frees it for the next byte.
#pragma once
#include <stdint.h>

#include <deque>

#include "pc/virtual/clock.h"

namespace vpc {

class Kbc {
 public:
  // Adds a byte that the keyboard sends at time at; bytes with equal times
  // keep the order they were queued in.
  void Queue(Nanos at, uint8_t byte);
  // When the next byte may enter the output buffer, or kNever.
  Nanos NextEntry() const { return full_ || queue_.empty() ? kNever : queue_.front().at; }
  // Moves the next byte into the output buffer (the caller raises IRQ 1).
  void Enter();
  bool Idle() const { return !full_ && queue_.empty(); }

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

 private:
  struct Byte {
    Nanos at;
    uint8_t value;
  };
  std::deque<Byte> queue_;
  bool full_ = false;  // a byte is in the output buffer
  bool read_ = false;  // and port 60h has been read since it entered
  uint8_t data_ = 0;
  uint8_t port61_ = 0x30;
};

}  // namespace vpc
