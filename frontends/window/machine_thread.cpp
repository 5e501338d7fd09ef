// The machine's thread: builds the machine there (its state belongs to the
// thread that runs it), feeds it the keys typed on the host through the run
// layer's controls, and passes its frames on.
#include "frontends/window/machine_thread.h"

#include <string.h>
#include <sys/prctl.h>

#include <exception>

namespace window {

namespace {

// How long the program gets to end once asked: ten seconds of its own
// clock, the time the machine gives a halt, which a busy host only
// stretches (a starved machine's clock stands still).
const uint64_t kLeaveVirtualNs = 10000000000ull;

}  // namespace

MachineThread::MachineThread(const vpc::Config& config, Pace pace, FrameMailbox* mailbox,
                             std::function<void()> wake, std::function<void()> gave_up)
    : config_(config),
      pace_(pace),
      mailbox_(mailbox),
      wake_(std::move(wake)),
      controls_(run::Patience{kLeaveVirtualNs, 0, false}, std::move(gave_up)) {
  // Paced by the host, virtual time passes between frames as fast as the
  // host can run it, as in the recorder, and stands still while the frame
  // waits for its refresh: the program meets every virtual retrace as ever.
  if (pace_ == Pace::kHost) config_.clock = vpc::ClockMode::Deterministic;
}

MachineThread::~MachineThread() {
  if (thread_.joinable()) thread_.join();
}

void MachineThread::Start(void (*program)()) {
  thread_ = std::thread([this, program] { Body(program); });
}

void MachineThread::Type(const host::Set1Bytes& bytes) { controls_.Type(bytes.bytes, bytes.count); }

void MachineThread::Leave() { controls_.Leave(); }

vpc::RunResult MachineThread::Join() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

void MachineThread::Body(void (*program)()) {
  // A halt that wakes late still ends at its event (the machine holds its
  // clock meanwhile), but the frame then reaches the host late, so this
  // thread's sleeps end as close to their deadline as the host can.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Named, so that tools/measure-cpu.sh can tell its time from the window's.
  prctl(PR_SET_NAME, "spin3ds-pc", 0UL, 0UL, 0UL);
  try {
    vpc::Machine machine(config_);
    machine.OnInterruptPoint(
        [this](uint64_t now_ns) { virtual_now_.store(now_ns, std::memory_order_relaxed); });
    controls_.Attach(&machine);
    machine.OnFrame([this](uint64_t, const uint8_t* rgb) {
      // Comparing with the frame before is cheaper than hashing it again.
      stats_.Add(memcmp(rgb, previous_.data(), kFrameBytes) == 0);
      memcpy(previous_.data(), rgb, kFrameBytes);
      const uint64_t sequence = mailbox_->Put(rgb);
      if (pace_ == Pace::kHost) mailbox_->WaitUntilTaken(sequence);
    });
    result_ = machine.Run(program);
  } catch (const std::exception& e) {
    result_ = vpc::RunResult();
    result_.exit_code = -1;
    result_.failure = e.what();
  }
  finished_.store(true);
  wake_();
}

}  // namespace window
