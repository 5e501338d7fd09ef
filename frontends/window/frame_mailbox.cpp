// The single-slot frame mailbox. A copy of one frame under the lock is a few
// tens of microseconds, far below a retrace period on either side.
#include "frontends/window/frame_mailbox.h"

#include <string.h>

namespace window {

void FrameMailbox::Put(const uint8_t* rgb) {
  std::lock_guard<std::mutex> lock(mutex_);
  memcpy(frame_, rgb, kFrameBytes);
  ++sequence_;
}

uint64_t FrameMailbox::TakeNewerThan(uint64_t after, uint8_t* rgb) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sequence_ <= after) return 0;
  memcpy(rgb, frame_, kFrameBytes);
  return sequence_;
}

}  // namespace window
