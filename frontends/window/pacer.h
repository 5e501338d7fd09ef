// Which scanned-out frame each host refresh presents. Fed with the frames
// the machine scans out and the refreshes of the host display, it decides
// for each refresh and counts what the viewer got: frames presented,
// dropped, refreshes that showed a frame again, the longest run of drops.
#pragma once
#include <stdint.h>

namespace window {

enum class Pace {
  // Virtual time follows the host clock: the machine's 70.086 Hz frames are
  // thinned to the display's rate, one frame behind the newest, never two
  // skipped in a row.
  kRealTime,
  // Each refresh presents the next frame in order, none skipped; the
  // machine waits for it (see FrameMailbox::WaitUntilTaken), so the
  // animation runs at the display's rate.
  kHost,
};

class Pacer {
 public:
  // held: how many of the newest frames can still be fetched when a refresh
  // asks for one (older ones have been overwritten).
  Pacer(Pace pace, uint64_t held);

  // Frames scanned out, sequence numbers counting from 1 in order; frames
  // up to latest have been scanned out.
  void ScannedOut(uint64_t latest);
  // A host refresh: the sequence number of the frame to present now, or 0
  // to leave the one on screen.
  uint64_t Refresh();

  uint64_t presented() const { return presented_; }
  // Frames scanned out after the first presented one and never presented.
  uint64_t dropped() const { return dropped_; }
  // Refreshes that presented nothing new, between the first and the last
  // presented frames (not those before the animation starts or after it
  // ends).
  uint64_t shown_twice() const { return shown_twice_; }
  uint64_t longest_drop_run() const { return longest_drop_run_; }

 private:
  Pace pace_;
  uint64_t held_;
  uint64_t latest_ = 0;
  uint64_t shown_ = 0;  // the last presented frame
  uint64_t presented_ = 0;
  uint64_t dropped_ = 0;
  uint64_t shown_twice_ = 0;
  uint64_t pending_twice_ = 0;
  uint64_t longest_drop_run_ = 0;
};

}  // namespace window
