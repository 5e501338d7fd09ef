// The frame counters behind --stats.
#include "frontends/window/frame_stats.h"

#include <stdio.h>

namespace window {

// Repeats wait in pending_repeats_ until a later change shows the picture was still moving: after
// the first frame, change, same, same, change, same gives two repeats and leaves one pending.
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

std::string StatsLine(const ScanOutStats& scan, const Pacer& pacer, double seconds,
                      const std::string& how) {
  // uint64_t may be unsigned long, which %llu does not match.
  auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  char line[512];
  // A long how is cut so that the line keeps to 511 characters.
  snprintf(line, sizeof line,
           "spin3ds: %.1f s, %llu frames scanned out, %llu changed, %llu repeated while "
           "moving; %llu presented, %llu dropped, %llu shown twice, longest run of drops %llu (%s)",
           seconds, n(scan.frames()), n(scan.changes()), n(scan.repeats()), n(pacer.presented()),
           n(pacer.dropped()), n(pacer.shown_twice()), n(pacer.longest_drop_run()), how.c_str());
  return line;
}

}  // namespace window
