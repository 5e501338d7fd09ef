// Hotkey recognition in front of the set-1 translation.
#include "host/key_router.h"

namespace host {

RoutedKey KeyRouter::Route(int usage, bool pressed, bool repeat, bool alt_held) {
  RoutedKey out;
  const bool tracked = usage >= 0 && static_cast<size_t>(usage) < kept_.size();
  if (tracked && kept_[usage]) {
    // A held hotkey's repeats and its release stay with the window.
    if (!pressed) kept_[usage] = false;
    return out;
  }
  if (pressed && !repeat) {
    if ((alt_held && (usage == kUsageEnter || usage == kUsageKeypadEnter)) ||
        usage == kUsageFullscreen)
      out.hotkey = HotKey::kToggleFullscreen;
    else if (usage == kUsageScreenshot)
      out.hotkey = HotKey::kScreenshot;
    if (out.hotkey != HotKey::kNone) {
      if (tracked) kept_[usage] = true;
      return out;
    }
  }
  out.bytes = host::ToSet1(usage, pressed);
  return out;
}

}  // namespace host
