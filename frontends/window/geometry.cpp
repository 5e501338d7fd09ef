// The arithmetic of fitting the 4:3 picture to host drawables and desktops,
// kept apart from the window so that it can be checked on its own.
#include "frontends/window/geometry.h"

#include <algorithm>

namespace window {
namespace {

constexpr int kPreferredFactor = 3;  // 960x720
// Share of the desktop the starting window may take, in per cent, so that a
// window frame and panels still fit.
constexpr int kDesktopSharePercent = 90;

}  // namespace

Rect Letterbox(int w, int h) {
  Rect r;
  if (w <= 0 || h <= 0) return r;
  // Compare w/h with 4/3 in integers: wider drawables get bars left and right.
  if (w * kAspectHeight > h * kAspectWidth) {
    r.h = h;
    r.w = h * kAspectWidth / kAspectHeight;
  } else {
    r.w = w;
    r.h = w * kAspectHeight / kAspectWidth;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

Size PrescaleFactors(const Rect& target) {
  Size f;
  f.w = std::max(1, target.w / pc::SCREEN_WIDTH);
  f.h = std::max(1, target.h / pc::SCREEN_HEIGHT);
  return f;
}

Size StartingWindowSize(int desktop_w, int desktop_h) {
  const int unit_w = pc::SCREEN_WIDTH;
  const int unit_h = pc::SCREEN_WIDTH * kAspectHeight / kAspectWidth;  // 240
  int factor = kPreferredFactor;
  if (desktop_w > 0 && desktop_h > 0) {
    const int room_w = desktop_w * kDesktopSharePercent / 100;
    const int room_h = desktop_h * kDesktopSharePercent / 100;
    while (factor > 1 && (unit_w * factor > room_w || unit_h * factor > room_h)) --factor;
  }
  return Size{unit_w * factor, unit_h * factor};
}

}  // namespace window
