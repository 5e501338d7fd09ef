// How a run in the page shares the browser's thread: the machine keeps the
// deterministic clock, so that the page shows the recorder's very frames
// whatever the host, and runs in batches of about a frame's virtual time
// each, as fast as it can, then sleeps while real time catches up.
#pragma once
#include <stdint.h>

namespace web {

class Pacer {
 public:
  // Called at every interrupt point with the machine's virtual time; returns
  // at once while the batch has virtual time left, and otherwise suspends
  // the run until real time has caught up with the machine.
  void At(uint64_t virtual_ns);
  // The virtual time before which At has nothing to do.
  uint64_t NextCheck() const { return check_at_ns_; }

 private:
  // Where the batch stops to look at the host clock again.
  uint64_t check_at_ns_ = 0;
  // Host milliseconds (performance.now) of virtual time 0, moved on when
  // the host falls too far behind, and of the run's last sleep.
  double anchor_ms_ = -1;
  double woken_ms_ = 0;
};

}  // namespace web
