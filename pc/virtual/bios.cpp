// The BIOS interrupt handlers. They reach the hardware through the same port
// dispatch as the program, so their accesses are interrupt points, take time
// and are acknowledged at the PIC like any other handler's.
#include "pc/virtual/bios.h"

#include "pc/ports.h"
#include "pc/virtual/board.h"

namespace vpc {
namespace {
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kPausePrefix = 0xE1;
constexpr uint8_t kBreakBit = 0x80;
}  // namespace

void Bios::TimerInterrupt(Board& board) {
  ++ticks_;
  board.Out8(pc::PIC_COMMAND, pc::PIC_EOI);
}

void Bios::KeyboardInterrupt(Board& board) {
  uint8_t byte = board.In8(pc::KEYBOARD_DATA);
  uint8_t control = board.In8(pc::KEYBOARD_CONTROL);
  board.Out8(pc::KEYBOARD_CONTROL, control | pc::KEYBOARD_ACKNOWLEDGE);
  board.Out8(pc::KEYBOARD_CONTROL, control & ~pc::KEYBOARD_ACKNOWLEDGE);
  bool make = byte != kExtendedPrefix && byte != kPausePrefix && !(byte & kBreakBit);
  // A full buffer drops the key (a real BIOS would beep).
  if (make && key_count_ < kBiosKeyBufferSize) keys_[key_count_++] = byte;
  board.Out8(pc::PIC_COMMAND, pc::PIC_EOI);
}

}  // namespace vpc
