// Host keys to set-1 bytes by physical position, and the front ends'
// hotkeys that never reach the program.
#include <gtest/gtest.h>

#include <vector>

#include "host/key_router.h"
#include "host/set1_keys.h"

namespace {

// Widens the count bytes in use to ints, so a failed comparison prints numbers and not characters;
// a count of 0 gives an empty vector.
std::vector<int> Bytes(const host::Set1Bytes& b) {
  return std::vector<int>(b.bytes, b.bytes + b.count);
}

// make holds the bytes expected on press, brk those on release; an empty list means nothing is
// sent.
struct KeyCase {
  const char* name;
  int usage;  // HID usage = SDL scancode
  std::vector<int> make, brk;
};

TEST(Set1Keys, MakeAndBreakByPhysicalPosition) {
  // A plain break byte is the make byte with 0x80 added: A is 0x1E, then 0x9E. Keypad 8 and grey
  // up share 0x48 and differ by the 0xE0 prefix alone. Pause sends its breaks with the press and
  // nothing on release; Print Screen releases its two codes in reverse order.
  const KeyCase cases[] = {
      {"Esc", 0x29, {0x01}, {0x81}},
      {"A", 0x04, {0x1E}, {0x9E}},
      {"Z", 0x1D, {0x2C}, {0xAC}},
      {"0", 0x27, {0x0B}, {0x8B}},
      {"Enter", 0x28, {0x1C}, {0x9C}},
      {"`", 0x35, {0x29}, {0xA9}},
      {"F10", 0x43, {0x44}, {0xC4}},
      {"F11", 0x44, {0x57}, {0xD7}},
      {"keypad 8", 0x60, {0x48}, {0xC8}},
      {"keypad .", 0x63, {0x53}, {0xD3}},
      {"102nd key", 0x64, {0x56}, {0xD6}},
      {"left Alt", 0xE2, {0x38}, {0xB8}},
      {"right Shift", 0xE5, {0x36}, {0xB6}},
      {"grey up", 0x52, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"grey Delete", 0x4C, {0xE0, 0x53}, {0xE0, 0xD3}},
      {"keypad Enter", 0x58, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"keypad /", 0x54, {0xE0, 0x35}, {0xE0, 0xB5}},
      {"right Ctrl", 0xE4, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"right Alt", 0xE6, {0xE0, 0x38}, {0xE0, 0xB8}},
      {"Pause", 0x48, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"Print Screen", 0x46, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"no PC key (F13)", 0x68, {}, {}},
      {"no PC key (usage 0)", 0x00, {}, {}},
      {"beyond the table", 0x1FF, {}, {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Bytes(host::ToSet1(c.usage, true)), c.make) << c.name << " make";
    EXPECT_EQ(Bytes(host::ToSet1(c.usage, false)), c.brk) << c.name << " break";
  }
}

TEST(KeyRouter, AltEnterF11AndF12StayWithTheFrontEndUntilReleased) {
  // One router serves the whole test, since it must remember which keys it held back. Route takes
  // the usage, then whether the key is down, is a repeat, and has Alt with it.
  host::KeyRouter router;
  // Alt itself reaches the program; Enter with it does not, nor does its
  // repeat or its release, even with Alt let go first.
  EXPECT_EQ(Bytes(router.Route(0xE2, true, false, true).bytes), std::vector<int>{0x38});
  host::RoutedKey enter = router.Route(0x28, true, false, true);
  EXPECT_EQ(enter.hotkey, host::HotKey::kToggleFullscreen);
  EXPECT_EQ(enter.bytes.count, 0u);
  // Only the first press toggles, or holding the keys would switch back and forth.
  EXPECT_EQ(router.Route(0x28, true, true, true).hotkey, host::HotKey::kNone);
  EXPECT_EQ(router.Route(0x28, true, true, true).bytes.count, 0u);
  EXPECT_EQ(Bytes(router.Route(0xE2, false, false, false).bytes), std::vector<int>{0xB8});
  // Alt is up by now, so the router must go by the held-back press: passing this on would give the
  // program a 0x9C with no make before it.
  EXPECT_EQ(router.Route(0x28, false, false, false).bytes.count, 0u);
  // Afterwards Enter alone is an ordinary key again.
  EXPECT_EQ(Bytes(router.Route(0x28, true, false, false).bytes), std::vector<int>{0x1C});
  EXPECT_EQ(Bytes(router.Route(0x28, false, false, false).bytes), std::vector<int>{0x9C});
  // Keypad Enter with Alt toggles too, and F11 alone, kept until released.
  EXPECT_EQ(router.Route(0x58, true, false, true).hotkey, host::HotKey::kToggleFullscreen);
  // The keypad Enter above has not been released, which does not keep F11 from toggling.
  EXPECT_EQ(router.Route(0x44, true, false, false).hotkey, host::HotKey::kToggleFullscreen);
  EXPECT_EQ(router.Route(0x44, false, false, false).bytes.count, 0u);

  host::RoutedKey f12 = router.Route(0x45, true, false, false);
  EXPECT_EQ(f12.hotkey, host::HotKey::kScreenshot);
  EXPECT_EQ(f12.bytes.count, 0u);
  EXPECT_EQ(router.Route(0x45, false, false, false).bytes.count, 0u);
}

// A repeat carries the whole sequence, prefix included, and one release ends them all.
TEST(KeyRouter, RepeatsOfOrdinaryKeysSendTheMakeCodeAgain) {
  host::KeyRouter router;
  EXPECT_EQ(Bytes(router.Route(0x52, true, false, false).bytes), (std::vector<int>{0xE0, 0x48}));
  EXPECT_EQ(Bytes(router.Route(0x52, true, true, false).bytes), (std::vector<int>{0xE0, 0x48}));
  EXPECT_EQ(Bytes(router.Route(0x52, false, false, false).bytes), (std::vector<int>{0xE0, 0xC8}));
}

}  // namespace
