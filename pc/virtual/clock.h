// Virtual time of the PC: exact integer nanoseconds, the conversions between
// them and the device clocks, and the small schedule of the next event each
// timed source (display retrace, timer output, keyboard byte) is due at.
#pragma once
#include <stdint.h>

namespace vpc {

typedef uint64_t Nanos;
constexpr Nanos kNever = UINT64_MAX;
constexpr uint64_t kNanosPerSecond = 1000000000;
// The most host time a real-time PC owes its clock (see Clock::Hold).
constexpr Nanos kMostLag = kNanosPerSecond / 10;

// Ticks completed by time t of a clock that ticks hz times a second, with
// tick 0 at time 0. The 128-bit product keeps this exact for any run length.
inline uint64_t TicksAt(Nanos t, uint64_t hz) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * hz / kNanosPerSecond);
}

// The first nanosecond at which tick n of that clock has happened, so that
// TicksAt(TimeOfTick(n, hz), hz) >= n and TicksAt(TimeOfTick(n, hz) - 1, hz) < n.
inline Nanos TimeOfTick(uint64_t n, uint64_t hz) {
  return static_cast<Nanos>((static_cast<unsigned __int128>(n) * kNanosPerSecond + hz - 1) / hz);
}

// The timed event sources, in the order in which events due at the same
// nanosecond are handled.
enum EventSource { kRetraceEvent, kTimerEvent, kKeyEvent, kEventSources };

class Clock {
 public:
  Nanos now = 0;

  void SetDue(EventSource source, Nanos at) {
    due_[source] = at;
    next_ = due_[0];
    for (int i = 1; i < kEventSources; ++i)
      if (due_[i] < next_) next_ = due_[i];
  }
  Nanos Due(EventSource source) const { return due_[source]; }
  // The earliest time any source is due at.
  Nanos Next() const { return next_; }
  // The source due first at or before t, or kEventSources when none is.
  EventSource DueBy(Nanos t) const {
    EventSource first = kEventSources;
    for (int i = 0; i < kEventSources; ++i)
      if (due_[i] <= t && (first == kEventSources || due_[i] < due_[first]))
        first = static_cast<EventSource>(i);
    return first;
  }

  // Real-time mode: virtual time follows the host's monotonic clock from an
  // anchor taken when a run starts.
  void AnchorToHost();
  Nanos HostToVirtual(Nanos host) const { return host - host_anchor_ + virtual_anchor_; }
  Nanos VirtualToHost(Nanos t) const { return t - virtual_anchor_ + host_anchor_; }
  static Nanos HostNow();
  // Virtual time stands still for host_ns of host time (host work that the
  // PC must not see, or a host that came back late), and the lag is
  // remembered, up to kMostLag: a longer stall of the host (a stopped
  // process, a suspended machine) is time the PC never sees.
  void Hold(Nanos host_ns) {
    host_anchor_ += host_ns;
    held_ += host_ns;
    if (held_ > kMostLag) held_ = kMostLag;
  }
  // A coming sleep of sleep_ns gives up to a quarter of itself to the lag:
  // the PC keeps pace with the host over any longer stretch, and after a
  // stall it runs at most a third fast while it catches up, rather than
  // sending its frames in a burst.
  void CatchUp(Nanos sleep_ns) {
    Nanos n = sleep_ns / 4;
    if (n > held_) n = held_;
    host_anchor_ -= n;
    held_ -= n;
  }
  // Sleeps until the host clock reaches the host time of virtual time t.
  void SleepUntil(Nanos t) const;

 private:
  Nanos due_[kEventSources] = {kNever, kNever, kNever};
  Nanos next_ = kNever;
  Nanos host_anchor_ = 0;
  Nanos virtual_anchor_ = 0;
  Nanos held_ = 0;
};

}  // namespace vpc
