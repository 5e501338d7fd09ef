// Counts that show whether the animation ran without a hitch: on the machine
// side, scanned-out frames that repeat the one before while the picture is
// moving; on the host side, what the pacing made of them (pacer.h).
#pragma once
#include <stdint.h>

#include <string>

#include "frontends/window/pacer.h"

namespace window {

// Fed with every scanned-out frame, in order, and whether it equals the one
// before. A repeat counts only when a change follows it, so the still frames
// before the animation starts and after it ends are not counted as stalls.
class ScanOutStats {
 public:
  void Add(bool same_as_before);
  uint64_t frames() const { return frames_; }
  uint64_t changes() const { return changes_; }
  // Frames that equalled the one before, between the first and the last change.
  uint64_t repeats() const { return repeats_; }

 private:
  uint64_t frames_ = 0;
  uint64_t changes_ = 0;
  uint64_t repeats_ = 0;
  uint64_t pending_repeats_ = 0;
};

// One line for --stats; how names the pacing and the way to the screen.
std::string StatsLine(const ScanOutStats& scan, const Pacer& pacer, double seconds,
                      const std::string& how);

}  // namespace window
