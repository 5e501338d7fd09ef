// The frame mailbox. A copy of one frame under the lock is a few tens of
// microseconds, far below a retrace period on either side.
#include "frontends/window/frame_mailbox.h"

#include <string.h>

namespace window {

uint64_t FrameMailbox::Put(const uint8_t* rgb) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++sequence_;
  memcpy(frames_[sequence_ % kSlots], rgb, kFrameBytes);
  return sequence_;
}

void FrameMailbox::WaitUntilTaken(uint64_t sequence) {
  std::unique_lock<std::mutex> lock(mutex_);
  taken_changed_.wait(lock, [&] { return taken_ >= sequence; });
}

uint64_t FrameMailbox::Latest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sequence_;
}

bool FrameMailbox::Take(uint64_t sequence, uint8_t* rgb) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sequence == 0 || sequence > sequence_ || sequence_ - sequence >= kSlots) return false;
    memcpy(rgb, frames_[sequence % kSlots], kFrameBytes);
    if (sequence > taken_) taken_ = sequence;
  }
  taken_changed_.notify_all();
  return true;
}

}  // namespace window
