// Host keys to PC keyboard bytes: a USB HID keyboard usage (which is what an
// SDL scancode is) becomes the set-1 make or break sequence the key at that
// physical position sends on a PC keyboard.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace host {

// The longest sequence a key sends: Pause, E1 1D 45 E1 9D C5.
constexpr size_t kMaxSet1Bytes = 6;

struct Set1Bytes {
  uint8_t bytes[kMaxSet1Bytes];
  size_t count = 0;
};

// The bytes for pressing (or auto-repeating) or releasing the key with HID
// usage `usage`; count 0 for keys a PC keyboard does not have. Sequences are
// those of a keyboard with Num Lock off and no shift held: grey keys carry
// the E0h prefix without the fake shifts a real keyboard adds in other
// states.
Set1Bytes ToSet1(int usage, bool pressed);

}  // namespace host
