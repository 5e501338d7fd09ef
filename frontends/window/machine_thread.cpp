// The machine's thread: builds the machine there (its state belongs to the
// thread that runs it), feeds it the keys typed on the host at interrupt
// points, and passes its frames on.
#include "frontends/window/machine_thread.h"

#include <string.h>
#include <sys/prctl.h>

#include <exception>

namespace window {

MachineThread::MachineThread(const vpc::Config& config, Pace pace, FrameMailbox* mailbox,
                             std::function<void()> wake)
    : config_(config), pace_(pace), mailbox_(mailbox), wake_(std::move(wake)) {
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

void MachineThread::Type(const host::Set1Bytes& bytes) {
  if (bytes.count == 0) return;
  std::lock_guard<std::mutex> lock(input_mutex_);
  typed_.insert(typed_.end(), bytes.bytes, bytes.bytes + bytes.count);
  input_waiting_.store(true);
}

void MachineThread::Leave() {
  std::lock_guard<std::mutex> lock(input_mutex_);
  leave_ = true;
  input_waiting_.store(true);
}

vpc::RunResult MachineThread::Join() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

void MachineThread::TakeInput(vpc::Machine& machine) {
  std::lock_guard<std::mutex> lock(input_mutex_);
  // Bytes queued at the same moment enter port 60h in order, one after the
  // handler has acknowledged the one before.
  for (uint8_t byte : typed_) machine.QueueKey(machine.Now(), byte);
  typed_.clear();
  if (leave_ && machine.KeyboardHandlerInstalled()) {
    machine.PressEsc();
    leave_ = false;
  }
  // A leave that has to wait for the program's handler is looked at again at
  // the next interrupt point.
  input_waiting_.store(leave_);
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
    machine.OnInterruptPoint([this, &machine](uint64_t now_ns) {
      virtual_now_.store(now_ns, std::memory_order_relaxed);
      if (input_waiting_.load(std::memory_order_relaxed)) TakeInput(machine);
    });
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
