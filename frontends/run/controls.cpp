// Input is taken under a lock only when some is waiting; the patience is a
// virtual-time deadline, moved once Esc has been asked for.
#include "frontends/run/controls.h"

namespace run {
namespace {

// The run-time error the patience raises, and the time it has to work.
const uint8_t kHungErrorCode = 255;
const uint64_t kGraceNs = 1000000000;

}  // namespace

Controls::Controls(const Patience& patience, std::function<void()> gave_up)
    : patience_(patience), gave_up_(std::move(gave_up)), deadline_ns_(patience.deadline_ns) {}

void Controls::Type(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  typed_.insert(typed_.end(), bytes, bytes + count);
  waiting_.store(true);
}

void Controls::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (esc_pressed_.load()) return;
  leave_ = true;
  waiting_.store(true);
}

void Controls::Attach(vpc::Machine* machine) {
  machine->OnInterruptPoint([this, machine](uint64_t now_ns) { Tend(machine, now_ns); });
}

void Controls::TakeInput(vpc::Machine* machine) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bytes queued at the same moment enter port 60h in order, one after the
  // handler has acknowledged the one before.
  for (uint8_t byte : typed_) machine->QueueKey(machine->Now(), byte);
  typed_.clear();
  // The patience after Esc counts from the request, so that a program that
  // never listens is stopped too.
  if (leave_ && !asked_ && patience_.after_esc_ns != 0 && !expired_)
    deadline_ns_ = machine->Now() + patience_.after_esc_ns;
  asked_ = asked_ || leave_;
  if (leave_ && machine->KeyboardHandlerInstalled()) {
    machine->PressEsc();
    leave_ = false;
    esc_pressed_.store(true);
  }
  // A leave that has to wait for the program's handler is looked at again at
  // the next interrupt point.
  waiting_.store(leave_);
}

void Controls::Tend(vpc::Machine* machine, uint64_t now_ns) {
  if (waiting_.load(std::memory_order_relaxed)) TakeInput(machine);
  if (deadline_ns_ == 0 || now_ns <= deadline_ns_) return;
  if (patience_.run_error_first && !expired_) {
    expired_ = true;
    machine->RaiseRunError(kHungErrorCode);
    deadline_ns_ = now_ns + kGraceNs;
    return;
  }
  deadline_ns_ = 0;
  if (gave_up_) gave_up_();
}

}  // namespace run
