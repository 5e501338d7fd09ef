// The table from HID keyboard usages to set-1 scancodes, by physical key
// position on a 101/102-key PC keyboard, and the few keys whose make and
// break sequences do not follow the usual prefix-and-bit-7 rule.
#include "host/set1_keys.h"

namespace host {
namespace {

// HID usages of the keys with sequences of their own.
constexpr int kUsagePrintScreen = 0x46;
constexpr int kUsagePause = 0x48;

// Bit 8 of an entry stands for the E0h prefix; 0 means no PC key.
constexpr uint16_t kGrey = 0x100;
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kPrefixE0 = 0xE0;

// Indexed by HID usage 0x00 to 0x65 (keyboard page 07h).
// clang-format off
const uint16_t kMainKeys[] = {
    0, 0, 0, 0,
    // 04h-1Dh: A to Z
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    // 1Eh-27h: 1 to 9, 0
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // 28h-38h: Enter, Esc, Backspace, Tab, Space, - = [ ] \ (non-US #) ; ' ` , . /
    0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28,
    0x29, 0x33, 0x34, 0x35,
    // 39h: Caps Lock; 3Ah-45h: F1 to F12
    0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,
    // 46h-48h: Print Screen, Scroll Lock, Pause (the first and last are special)
    0, 0x46, 0,
    // 49h-52h: Insert, Home, Page Up, Delete, End, Page Down, Right, Left, Down, Up
    kGrey | 0x52, kGrey | 0x47, kGrey | 0x49, kGrey | 0x53, kGrey | 0x4F,
    kGrey | 0x51, kGrey | 0x4D, kGrey | 0x4B, kGrey | 0x50, kGrey | 0x48,
    // 53h-58h: Num Lock, keypad / * - + Enter
    0x45, kGrey | 0x35, 0x37, 0x4A, 0x4E, kGrey | 0x1C,
    // 59h-63h: keypad 1 to 9, 0, .
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53,
    // 64h: the extra key left of Z on 102-key keyboards; 65h: Application
    0x56, kGrey | 0x5D,
};
// clang-format on
constexpr int kMainKeyCount = sizeof kMainKeys / sizeof kMainKeys[0];

// Indexed by HID usage - E0h: left Ctrl, Shift, Alt, GUI, then the right ones.
const uint16_t kModifierKeys[] = {
    0x1D, 0x2A, 0x38, kGrey | 0x5B, kGrey | 0x1D, 0x36, kGrey | 0x38, kGrey | 0x5C,
};
constexpr int kFirstModifierUsage = 0xE0;
constexpr int kModifierCount = sizeof kModifierKeys / sizeof kModifierKeys[0];

void Add(Set1Bytes* out, uint8_t byte) { out->bytes[out->count++] = byte; }

}  // namespace

Set1Bytes ToSet1(int usage, bool pressed) {
  Set1Bytes out;
  if (usage == kUsagePause) {
    // Pause sends its whole sequence on the press and nothing on release.
    const uint8_t make[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    if (pressed)
      for (uint8_t b : make) Add(&out, b);
    return out;
  }
  if (usage == kUsagePrintScreen) {
    // Print Screen arrives as a fake left Shift around grey *.
    const uint8_t make[] = {0xE0, 0x2A, 0xE0, 0x37};
    const uint8_t brk[] = {0xE0, 0xB7, 0xE0, 0xAA};
    for (uint8_t b : pressed ? make : brk) Add(&out, b);
    return out;
  }
  uint16_t entry = 0;
  if (usage >= 0 && usage < kMainKeyCount)
    entry = kMainKeys[usage];
  else if (usage >= kFirstModifierUsage && usage < kFirstModifierUsage + kModifierCount)
    entry = kModifierKeys[usage - kFirstModifierUsage];
  if (entry == 0) return out;
  if (entry & kGrey) Add(&out, kPrefixE0);
  const uint8_t code = static_cast<uint8_t>(entry & 0x7F);
  Add(&out, pressed ? code : static_cast<uint8_t>(code | kBreakBit));
  return out;
}

}  // namespace host
