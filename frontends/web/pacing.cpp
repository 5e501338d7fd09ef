// The page's batches: the machine runs ahead of real time by up to a frame
// and then sleeps until real time has caught up with half of that, so that it
// sleeps about once a frame, however often the program halts, and it looks at the host clock
// only every millisecond of virtual time rather than at every port access.
#include "frontends/web/pacing.h"

#include <emscripten.h>

namespace web {

namespace {

// Virtual time run between two looks at the host clock.
constexpr uint64_t kCheckEveryNs = 1000000;
// How far the machine may run ahead of real time before it sleeps, and how
// far ahead it stays when it wakes: a halt moves virtual time on to the next
// interrupt at once, so the sleep that follows the frame's last halt takes
// about the rest of the frame (70 Hz), and each batch draws about one frame.
constexpr double kLeadMs = 14;
constexpr double kLeadAfterSleepMs = 7;
// The most the machine may trail the host: after a longer stall (a busy
// host) the rest is time the PC never sees, rather than a rush of frames.
constexpr double kMostLagMs = 50;
// The longest a batch keeps the browser's thread when the host cannot keep
// up: then the run gives the page a turn all the same.
constexpr double kLongestBatchMs = 25;

// The page resumes the run after ms milliseconds, and holds it while the
// page is hidden.
EM_JS(void, SleepInPage, (double ms),
      { Asyncify.handleSleep(function(wakeUp) { Module.sleep(ms, wakeUp); }); });

}  // namespace

void Pacer::At(uint64_t virtual_ns) {
  if (virtual_ns < check_at_ns_) return;
  const double virtual_ms = static_cast<double>(virtual_ns) / 1e6;
  double now = emscripten_get_now();
  if (anchor_ms_ < 0) {
    anchor_ms_ = now - virtual_ms;
    woken_ms_ = now;
  }
  for (;;) {
    const double behind = now - anchor_ms_ - virtual_ms;
    if (behind > kMostLagMs) anchor_ms_ += behind - kMostLagMs;
    const double ahead = virtual_ms - (now - anchor_ms_);
    if (ahead < kLeadMs && now - woken_ms_ < kLongestBatchMs) break;
    SleepInPage(ahead > kLeadAfterSleepMs ? ahead - kLeadAfterSleepMs : 0);
    now = woken_ms_ = emscripten_get_now();
    if (virtual_ms - (now - anchor_ms_) < kLeadMs) break;
  }
  check_at_ns_ = virtual_ns + kCheckEveryNs;
}

}  // namespace web
