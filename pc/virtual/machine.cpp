// The host-facing machine: owns the board, makes it the one that platform
// calls reach, and answers the host's questions about it.
#include "pc/virtual/machine.h"

#include <stdio.h>
#include <stdlib.h>

#include "pc/virtual/board.h"

namespace vpc {

Machine::Machine(const Config& config) {
  if (current) {
    fprintf(stderr, "virtual PC: only one Machine may exist at a time\n");
    abort();
  }
  board_.reset(new Board(config));
  current = board_.get();
}

// Clears current before the board_ member is destroyed, so a later platform call aborts with a
// message instead of reaching a freed board.
Machine::~Machine() { current = nullptr; }

void Machine::QueueKey(uint64_t at_ns, uint8_t byte) {
  board_->kbc.Queue(at_ns, byte);
  // The new byte may now be the earliest, so the due time is taken afresh; while the output buffer
  // is full it is kNever.
  board_->clock.SetDue(kKeyEvent, board_->kbc.NextEntry());
}

void Machine::OnFrame(FrameCallback callback) {
  board_->frame_callbacks.push_back(std::move(callback));
}

void Machine::OnInterruptPoint(std::function<void(uint64_t now_ns)> callback) {
  board_->point_callbacks.push_back(std::move(callback));
}

void Machine::PressEsc() {
  // Both bytes get the same time, and Queue keeps equal times in order, so the press enters before
  // the release.
  QueueKey(Now(), 0x01);
  QueueKey(Now(), 0x81);
}

void Machine::RaiseRunError(uint8_t code) {
  // Only recorded here; RunHere clears the flag, so an error raised before Run is lost.
  board_->error_pending = true;
  board_->error_code = code;
}

uint64_t Machine::Now() const { return board_->clock.now; }

RunResult Machine::Run(void (*program)()) {
  return board_->config.isolate ? RunIsolated(program) : board_->RunHere(program);
}

bool Machine::KeyboardHandlerInstalled() const {
  return board_->vectors[kFirstIrqVector + kIrqKeyboard] != kBiosKeyboardHandler;
}
bool Machine::TimerHandlerInstalled() const {
  return board_->vectors[kFirstIrqVector + kIrqTimer] != kBiosTimerHandler;
}

Board& Machine::board() const { return *board_; }

}  // namespace vpc
