// The BIOS of the virtual PC: the handlers that vectors 8 and 9 hold when the
// machine starts (tick counter, keyboard buffer), at far addresses of their
// own in the ROM segment, and the video mode service.
#pragma once
#include <stdint.h>

#include "pc/platform.h"

namespace vpc {

class Board;

// ROM addresses of the handlers, as a real BIOS places them.
constexpr pc::FarPtr kBiosTimerHandler = 0xF000FEA5;
constexpr pc::FarPtr kBiosKeyboardHandler = 0xF000E987;
// A bare IRET, for every vector nothing else claims.
constexpr pc::FarPtr kBiosDummyHandler = 0xF000FF53;

constexpr int kBiosKeyBufferSize = 16;

class Bios {
 public:
  // INT 8: counts the tick and sends its end of interrupt.
  void TimerInterrupt(Board& board);
  // INT 9: takes the byte, acknowledges it and buffers make codes.
  void KeyboardInterrupt(Board& board);

  uint32_t Ticks() const { return ticks_; }
  uint32_t KeysBuffered() const { return key_count_; }

 private:
  uint32_t ticks_ = 0;
  uint8_t keys_[kBiosKeyBufferSize] = {};
  uint32_t key_count_ = 0;
};

}  // namespace vpc
