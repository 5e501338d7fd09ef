// The pacing decision. In real time a refresh shows the frame after the one
// shown, or skips one when the machine has got two ahead: two drops in a
// row are a visible jump, while single drops spread out by themselves as
// the 70 Hz frames slide past the display's refreshes.
#include "frontends/window/pacer.h"

#include <algorithm>

namespace window {

Pacer::Pacer(Pace pace, uint64_t held) : pace_(pace), held_(std::max<uint64_t>(held, 1)) {}

void Pacer::ScannedOut(uint64_t latest) { latest_ = std::max(latest_, latest); }

uint64_t Pacer::Refresh() {
  if (latest_ == shown_) {
    if (presented_ > 0) ++pending_twice_;
    return 0;
  }
  uint64_t next = shown_ + 1;
  if (pace_ == Pace::kRealTime) {
    // One frame is kept in hand: a frame that comes a little early or late
    // then neither causes a drop nor a repeat; only a backlog beyond it does.
    if (latest_ - shown_ >= 3) next = shown_ + 2;
    // A host that fell far behind has lost the older frames: the oldest
    // still held is the closest to the rule it can get.
    if (latest_ - next >= held_) next = latest_ - held_ + 1;
  }
  if (presented_ > 0) {
    const uint64_t skipped = next - shown_ - 1;
    dropped_ += skipped;
    longest_drop_run_ = std::max(longest_drop_run_, skipped);
    shown_twice_ += pending_twice_;
  }
  pending_twice_ = 0;
  shown_ = next;
  ++presented_;
  return next;
}

}  // namespace window
