// The virtual PC on a thread of its own, so that in real time the host's
// presentation can never hold up the machine's clock. Other threads type
// keys and ask it to leave; it hands every scanned-out frame to a mailbox.
#pragma once
#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/run/controls.h"
#include "frontends/window/frame_mailbox.h"
#include "frontends/window/frame_stats.h"
#include "frontends/window/pacer.h"
#include "host/set1_keys.h"
#include "pc/virtual/machine.h"

namespace window {

class MachineThread {
 public:
  // wake is called on the machine's thread once the run has ended; it must
  // be thread-safe. In real time the machine keeps the host's clock; paced
  // by the host, it runs on its own clock and waits at every frame until
  // that frame has been taken from the mailbox. gave_up is called on the
  // machine's thread when the program has not ended within the patience
  // after Esc; it should not return.
  MachineThread(const vpc::Config& config, Pace pace, FrameMailbox* mailbox,
                std::function<void()> wake, std::function<void()> gave_up = nullptr);
  ~MachineThread();

  // Starts the run of program (normally ProgramMain).
  void Start(void (*program)());
  // Thread-safe: bytes for the keyboard controller, sent now.
  void Type(const host::Set1Bytes& bytes);
  // Thread-safe: press and release Esc, as soon as the program's own
  // keyboard handler is in place (before that the BIOS would swallow it).
  void Leave();
  bool Finished() const { return finished_.load(); }
  // Thread-safe: the machine's clock at its latest interrupt point, in ns.
  uint64_t VirtualNow() const { return virtual_now_.load(std::memory_order_relaxed); }
  // Waits for the end of the run and gives its result and the frame counts.
  vpc::RunResult Join();
  const ScanOutStats& stats() const { return stats_; }

 private:
  void Body(void (*program)());

  vpc::Config config_;
  Pace pace_;
  FrameMailbox* mailbox_;
  std::function<void()> wake_;
  std::thread thread_;
  vpc::RunResult result_;
  ScanOutStats stats_;
  std::vector<uint8_t> previous_ = std::vector<uint8_t>(kFrameBytes);
  std::atomic<bool> finished_{false};
  std::atomic<uint64_t> virtual_now_{0};
  run::Controls controls_;
};

}  // namespace window
