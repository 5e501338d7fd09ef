// Decides what a host key event does: most keys go on to the virtual PC's
// keyboard as set-1 bytes, a few are the front end's own hotkeys (the same
// in the window and the page) and never reach the program.
#pragma once
#include <bitset>

#include "host/set1_keys.h"

namespace host {

// HID usages of the hotkeys: Alt+Enter (either Enter) and F11 for
// fullscreen, F12 for a screenshot.
constexpr int kUsageEnter = 0x28;
constexpr int kUsageKeypadEnter = 0x58;
constexpr int kUsageFullscreen = 0x44;  // F11
constexpr int kUsageScreenshot = 0x45;  // F12

enum class HotKey { kNone, kToggleFullscreen, kScreenshot };

struct RoutedKey {
  HotKey hotkey = HotKey::kNone;
  host::Set1Bytes bytes;  // for the keyboard controller; empty for hotkeys
};

class KeyRouter {
 public:
  // One host key event: pressed (true also for auto-repeats, flagged by
  // repeat) or released, with whether an Alt key is held.
  RoutedKey Route(int usage, bool pressed, bool repeat, bool alt_held);

 private:
  // Keys whose press was taken as a hotkey: their release is not passed on
  // either, so the program never sees half a key.
  std::bitset<512> kept_;
};

}  // namespace host
