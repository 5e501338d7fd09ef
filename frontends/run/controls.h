// What a front end asks of a run while the program runs, carried out at the
// machine's interrupt points: keys typed, leaving (Esc, pressed only once
// the program's own keyboard handler listens, as one pressed before that
// goes to the BIOS and is lost), and the patience with a program that does
// not end. The window, the recorder and the page each drive their run
// through one of these.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "pc/virtual/machine.h"

namespace run {

// How long a program may go on before it is stopped as hung, in the
// machine's time.
struct Patience {
  // Once Esc has been asked for (0: no limit).
  uint64_t after_esc_ns = 0;
  // From the start of the run, pressed or not (0: no limit).
  uint64_t deadline_ns = 0;
  // Past either, first a run-time error, so that the program still ends
  // through its termination chain and shows what it left behind, and the
  // give-up only a second later; otherwise the give-up at once.
  bool run_error_first = false;
};

class Controls {
 public:
  // gave_up is called on the machine's thread when the patience has run out
  // (the run-time error, if any, did not end the program), once; it should
  // end the process, or else the run.
  Controls(const Patience& patience, std::function<void()> gave_up);

  // Thread-safe: bytes for the keyboard controller, entering port 60h in
  // order at the next interrupt point.
  void Type(const uint8_t* bytes, size_t count);
  // Thread-safe: press and release Esc as soon as the program listens.
  void Leave();
  bool EscPressed() const { return esc_pressed_.load(); }
  // Whether the run-time error of the patience was raised.
  bool Expired() const { return expired_; }

  // Makes the machine call Tend at each of its interrupt points. Call on the
  // machine's thread, before its run.
  void Attach(vpc::Machine* machine);
  // Carries out what waits (also from a frame callback, for a press at that
  // very moment) and keeps the patience.
  void Tend(vpc::Machine* machine, uint64_t now_ns);

 private:
  void TakeInput(vpc::Machine* machine);

  Patience patience_;
  std::function<void()> gave_up_;
  // Input from other threads; waiting_ lets every interrupt point skip the
  // lock while nothing is waiting.
  std::atomic<bool> waiting_{false};
  std::mutex mutex_;
  std::vector<uint8_t> typed_;
  bool leave_ = false;
  std::atomic<bool> esc_pressed_{false};
  // On the machine's thread only.
  uint64_t deadline_ns_ = 0;  // 0: none
  bool asked_ = false;        // Leave has been seen here
  bool expired_ = false;
};

}  // namespace run
