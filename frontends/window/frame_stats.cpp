// The frame counters behind --stats.
#include "frontends/window/frame_stats.h"

#include <stdio.h>

namespace window {

void ScanOutStats::Add(bool same_as_before) {
  if (frames_++ > 0) {
    if (same_as_before) {
      if (changes_ > 0) ++pending_repeats_;
    } else {
      ++changes_;
      repeats_ += pending_repeats_;
      pending_repeats_ = 0;
    }
  }
}

void PresentStats::Presented(uint64_t sequence) {
  if (presented_++ > 0 && sequence > last_ + 1) skipped_ += sequence - last_ - 1;
  last_ = sequence;
}

std::string StatsLine(const ScanOutStats& scan, const PresentStats& present, double seconds) {
  char line[256];
  snprintf(line, sizeof line,
           "spin3ds: %.1f s, %llu frames scanned out, %llu changed, %llu repeated while "
           "moving; %llu presented, %llu not presented",
           seconds, static_cast<unsigned long long>(scan.frames()),
           static_cast<unsigned long long>(scan.changes()),
           static_cast<unsigned long long>(scan.repeats()),
           static_cast<unsigned long long>(present.presented()),
           static_cast<unsigned long long>(present.skipped()));
  return line;
}

}  // namespace window
