// A program run on the board: its start, its end by longjmp (an exit, a
// body that returns, or a machine failure), and the contract it leaves.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include "pc/virtual/board.h"

namespace vpc {

namespace {

// The programs in a run never return; the frames below them hold no objects
// with destructors, so the longjmp that ends the run skips nothing.
void RunGuarded(Board* board, void (*program)()) {
  if (setjmp(board->end_of_run) == 0) {
    program();
    // A body that returns ends as a DOS program returning to its PSP does.
    board->End(0);
  }
}

}  // namespace

void Board::End(uint8_t code) {
  if (!in_run) {
    fprintf(stderr, "virtual PC: the program ended (exit code %u) outside Machine::Run\n", code);
    abort();
  }
  result.exit_code = code;
  longjmp(end_of_run, 1);
}

// The message is plain text: a std::string argument would be a temporary
// in the caller's frame that the longjmp skips and so never frees.
void Board::Fail(const char* message) {
  fprintf(stderr, "virtual PC: machine failure: %s\n", message);
  if (!in_run) abort();
  result.failure = message;
  result.exit_code = -1;
  longjmp(end_of_run, 1);
}

Contract Board::CheckContract() const {
  Contract c;
  c.vector8_restored = vectors[kFirstIrqVector + kIrqTimer] == kBiosTimerHandler;
  c.vector9_restored = vectors[kFirstIrqVector + kIrqKeyboard] == kBiosKeyboardHandler;
  c.pit_restored = pit.AtBiosRate();
  c.text_mode = vga.Mode() == 3;
  c.eoi_balanced = pic.Balanced();
  c.interrupts_enabled = interrupt_flag;
  return c;
}

RunResult Board::RunHere(void (*program)()) {
  if (in_run) Fail("Machine::Run called from inside a run");
  result = RunResult();
  stdout_text.clear();
  frames = 0;
  frame_hashes.clear();
  mode_changed = false;
  error_pending = false;
  pic.ResetTally();
  if (config.clock == ClockMode::RealTime) clock.AnchorToHost();
  in_run = true;
  RunGuarded(this, program);
  in_run = false;
  depth = 0;
  dos.CloseAll();
  RunResult r = result;
  r.stdout_text = stdout_text;
  r.frames = frames;
  r.frame_hashes = frame_hashes;
  r.bios_ticks = bios.Ticks();
  r.bios_keys_buffered = bios.KeysBuffered();
  r.virtual_ns = clock.now;
  r.contract = CheckContract();
  r.video_mode_changed = mode_changed;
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
