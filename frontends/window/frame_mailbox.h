// The hand-over of scanned-out frames from the machine's thread to the
// presenting thread: the last few frames with their sequence numbers, so
// that in real time a slow presentation never makes the machine wait, and
// the pacing can still choose a frame older than the newest.
#pragma once
#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include "frontends/window/geometry.h"

namespace window {

constexpr int kFrameBytes = vpc::kFrameBytes;

class FrameMailbox {
 public:
  // Frames kept; one more than a pacer may count on (kHeld), since the
  // machine may put another between the pacer's choice and the take.
  static constexpr int kSlots = 4;
  static constexpr int kHeld = kSlots - 1;

  // Machine side: keeps a frame, in place of the oldest. Sequence numbers
  // count the frames put, from 1; returns this one's.
  uint64_t Put(const uint8_t* rgb);
  // Machine side, when the host paces: waits until frame `sequence` has
  // been taken.
  void WaitUntilTaken(uint64_t sequence);
  // Presenting side: the sequence number of the newest frame (0: none yet).
  uint64_t Latest();
  // Presenting side: copies frame `sequence` into rgb; false, leaving rgb
  // alone, when it has not been put or is no longer kept.
  bool Take(uint64_t sequence, uint8_t* rgb);

 private:
  std::mutex mutex_;
  std::condition_variable taken_changed_;
  uint64_t sequence_ = 0;
  uint64_t taken_ = 0;  // the newest frame taken
  uint8_t frames_[kSlots][kFrameBytes];
};

}  // namespace window
