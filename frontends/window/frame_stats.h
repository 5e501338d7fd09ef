// Counts that show whether the animation ran without a hitch: on the machine
// side, scanned-out frames that repeat the one before while the picture is
// moving; on the host side, frames the window presented and frames it never
// got to present because a newer one replaced them first.
#pragma once
#include <stdint.h>

#include <string>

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

// Fed with the mailbox sequence number of every presented frame.
class PresentStats {
 public:
  void Presented(uint64_t sequence);
  uint64_t presented() const { return presented_; }
  // Frames put into the mailbox after the first presented one that were
  // replaced before they could be presented.
  uint64_t skipped() const { return skipped_; }

 private:
  uint64_t presented_ = 0;
  uint64_t skipped_ = 0;
  uint64_t last_ = 0;
};

// One line for --stats.
std::string StatsLine(const ScanOutStats& scan, const PresentStats& present, double seconds);

}  // namespace window
