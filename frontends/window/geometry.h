// Where the 320x200 picture goes on the host: the 4:3 letterboxed rectangle
// in a drawable of any size, the integer prescale that keeps pixels sharp
// before the final smooth stretch, and the window's starting size.
#pragma once

#include "pc/virtual/machine.h"

namespace window {

// A VGA monitor shows 320x200 on a 4:3 tube: each pixel 1.2 times as tall
// as it is wide.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
struct Size {
  int w = 0, h = 0;
};

// The largest 4:3 rectangle centred in a drawable of w x h pixels.
Rect Letterbox(int w, int h);

// The integer factors per axis for the nearest-neighbour prescale of the
// source towards a target rectangle: whole source pixels become equal blocks,
// and only the remaining fraction is stretched smoothly. At least 1.
Size PrescaleFactors(const Rect& target);

// The window's first size in screen units: 960x720, or the largest multiple
// of 320x240 that leaves room on a smaller desktop (320x240 at the least).
Size StartingWindowSize(int desktop_w, int desktop_h);

}  // namespace window
