// A program run on the board: its start, its end by longjmp (an exit, a
// body that returns, or a machine failure), and the contract it leaves.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include "pc/virtual/board.h"

namespace vpc {

// The programs in a run never return; the frames below them hold no objects
// with destructors, so the longjmp that ends the run skips nothing.
void Board::RunGuarded(void (*program)()) {
  if (setjmp(end_of_run_) == 0) {
    program();
    // A body that returns ends as a DOS program returning to its PSP does.
    End(0);
  }
}

void Board::End(uint8_t code) {
  if (!in_run_) {
    fprintf(stderr, "virtual PC: the program ended (exit code %u) outside Machine::Run\n", code);
    abort();
  }
  result_.exit_code = code;
  longjmp(end_of_run_, 1);
}

// The message is plain text: a std::string argument would be a temporary
// in the caller's frame that the longjmp skips and so never frees.
void Board::Fail(const char* message) {
  fprintf(stderr, "virtual PC: machine failure: %s\n", message);
  if (!in_run_) abort();
  result_.failure = message;
  result_.exit_code = -1;
  longjmp(end_of_run_, 1);
}

Contract Board::CheckContract() const {
  Contract c;
  c.vector8_restored = vectors_[kFirstIrqVector + kIrqTimer] == kBiosTimerHandler;
  c.vector9_restored = vectors_[kFirstIrqVector + kIrqKeyboard] == kBiosKeyboardHandler;
  c.pit_restored = pit_.AtBiosRate();
  c.text_mode = vga_.Mode() == pc::VIDEO_MODE_TEXT;
  c.eoi_balanced = pic_.Balanced();
  c.interrupts_enabled = interrupt_flag_;
  return c;
}

RunResult Board::RunHere(void (*program)()) {
  if (in_run_) Fail("Machine::Run called from inside a run");
  result_ = RunResult();
  stdout_text_.clear();
  frames_ = 0;
  frame_hashes_.clear();
  mode_changed_ = false;
  error_pending_ = false;
  pic_.ResetTally();
  if (config_.clock == ClockMode::RealTime) clock_.AnchorToHost();
  in_run_ = true;
  RunGuarded(program);
  in_run_ = false;
  depth_ = 0;
  dos_.CloseAll();
  RunResult r = result_;
  r.stdout_text = stdout_text_;
  r.frames = frames_;
  r.frame_hashes = frame_hashes_;
  r.bios_ticks = bios_.Ticks();
  r.bios_keys_buffered = bios_.KeysBuffered();
  r.virtual_ns = clock_.now;
  r.contract = CheckContract();
  r.video_mode_changed = mode_changed_;
  return r;
}

}  // namespace vpc

// On the virtual PC the end of the process is the end of the run.
void pc::EndProcess(uint8_t code) {
  if (!vpc::current) {
    fprintf(stderr, "virtual PC: the program ended while no vpc::Machine exists\n");
    abort();
  }
  vpc::current->End(code);
}
