// The hand-over of scanned-out frames from the machine's thread to the
// presenting thread: one slot holding the latest frame and its sequence
// number, so that a slow presentation never makes the machine wait.
#pragma once
#include <stdint.h>

#include <mutex>

#include "frontends/window/geometry.h"

namespace window {

constexpr int kFrameBytes = vpc::kFrameBytes;

class FrameMailbox {
 public:
  // Machine side: replaces whatever frame is waiting. Sequence numbers count
  // the frames put, from 1.
  void Put(const uint8_t* rgb);
  // Presenting side: copies the latest frame into rgb and returns its
  // sequence number when it is newer than `after`; otherwise returns 0 and
  // leaves rgb alone.
  uint64_t TakeNewerThan(uint64_t after, uint8_t* rgb);

 private:
  std::mutex mutex_;
  uint64_t sequence_ = 0;
  uint8_t frame_[kFrameBytes];
};

}  // namespace window
