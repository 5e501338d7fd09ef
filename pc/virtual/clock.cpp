// The host side of the virtual clock: reading the monotonic clock and
// sleeping on it, used only in real-time mode.
#include "pc/virtual/clock.h"

#include <errno.h>
#include <time.h>

namespace vpc {

Nanos Clock::HostNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + static_cast<Nanos>(ts.tv_nsec);
}

void Clock::AnchorToHost() {
  host_anchor_ = HostNow();
  virtual_anchor_ = now;
  held_ = 0;
}

void Clock::SleepUntil(Nanos t) const {
  Nanos host = VirtualToHost(t);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(host / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(host % kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace vpc
