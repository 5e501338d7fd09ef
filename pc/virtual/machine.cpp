// The host-facing machine: owns the board, makes it the one that platform
// calls reach, and answers the host's questions about it.
#include "pc/virtual/machine.h"

#include <stdio.h>
#include <stdlib.h>

#include "pc/virtual/board.h"

namespace vpc {

// Passes the host's calls on to the one Board it owns, which current points to from construction
// until destruction. Giving it a key, a callback or a run-time error also sets hooked_, so that is
// done before Run or from a callback. Run then chooses between a child process and this one.
Machine::Machine(const Config& config) {
  if (current) {
    fprintf(stderr, "virtual PC: only one Machine may exist at a time\n");
    abort();
  }
  board_.reset(new Board(config));
  current = board_.get();
}

// Clearing current lets a later Machine be constructed; board_ is destroyed after this body, so
// the board's own teardown already sees current as null.
Machine::~Machine() { current = nullptr; }

void Machine::QueueKey(uint64_t at_ns, uint8_t byte) {
  hooked_ = true;
  board_->QueueKey(at_ns, byte);
}

void Machine::OnFrame(FrameCallback callback) {
  hooked_ = true;
  board_->OnFrame(std::move(callback));
}

void Machine::OnInterruptPoint(std::function<void(uint64_t now_ns)> callback) {
  hooked_ = true;
  board_->OnInterruptPoint(std::move(callback));
}

void Machine::SkipPointsUntil(uint64_t at_ns) { board_->SkipPointsUntil(at_ns); }

void Machine::PressEsc() {
  // Press is scancode 0x01, release the same code with bit 7 set, 0x81. The press must be queued
  // first, since the release enters port 60h only after the press was read and acknowledged.
  QueueKey(Now(), 0x01);
  QueueKey(Now(), 0x81);
}

void Machine::RaiseRunError(uint8_t code) {
  hooked_ = true;
  board_->RaiseRunError(code);
}

uint64_t Machine::Now() const { return board_->Now(); }

RunResult Machine::Run(void (*program)()) {
  return board_->Settings().isolate ? RunIsolated(program) : board_->RunHere(program);
}

bool Machine::KeyboardHandlerInstalled() const {
  // Compares vector 8 + 1 = 9 with the BIOS entry, so the answer turns false again once the
  // program restores it.
  return board_->Vector(kFirstIrqVector + kIrqKeyboard) != kBiosKeyboardHandler;
}
bool Machine::TimerHandlerInstalled() const {
  return board_->Vector(kFirstIrqVector + kIrqTimer) != kBiosTimerHandler;
}

Board& Machine::board() const { return *board_; }

}  // namespace vpc
