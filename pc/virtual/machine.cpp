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

Machine::~Machine() { current = nullptr; }

void Machine::QueueKey(uint64_t at_ns, uint8_t byte) {
  board_->kbc.Queue(at_ns, byte);
  board_->clock.SetDue(kKeyEvent, board_->kbc.NextEntry());
}

void Machine::OnFrame(FrameCallback callback) {
  board_->frame_callbacks.push_back(std::move(callback));
}

void Machine::OnInterruptPoint(std::function<void(uint64_t now_ns)> callback) {
  board_->point_callbacks.push_back(std::move(callback));
}

void Machine::PressEsc() {
  QueueKey(Now(), 0x01);
  QueueKey(Now(), 0x81);
}

void Machine::RaiseRunError(uint8_t code) {
  board_->error_pending = true;
  board_->error_code = code;
}

uint64_t Machine::Now() const { return board_->clock.now; }

RunResult Machine::Run(void (*program)()) {
  return board_->config.isolate ? RunIsolated(program) : board_->RunHere(program);
}

uint8_t Machine::VideoByte(int plane, uint16_t offset) const {
  return board_->vga.PlaneByte(plane, offset);
}
void Machine::ScanOut(uint8_t* rgb) const {
  board_->vga.ScanOut(board_->vga.DisplayedStart(), rgb);
}
void Machine::ScanOutAt(uint16_t start, uint8_t* rgb) const { board_->vga.ScanOut(start, rgb); }
const std::vector<Machine::PortWrite>& Machine::PortWrites() const { return board_->port_writes; }
void Machine::ClearPortWrites() { board_->port_writes.clear(); }
uint16_t Machine::DisplayStart() const { return board_->vga.DisplayedStart(); }
uint8_t Machine::VideoMode() const { return board_->vga.Mode(); }
uint32_t Machine::BiosTicks() const { return board_->bios.Ticks(); }
uint32_t Machine::BiosKeysBuffered() const { return board_->bios.KeysBuffered(); }
bool Machine::InterruptsEnabled() const { return board_->interrupt_flag; }
Contract Machine::CheckContract() const { return board_->CheckContract(); }
bool Machine::KeyboardHandlerInstalled() const {
  return board_->vectors[kFirstIrqVector + kIrqKeyboard] != kBiosKeyboardHandler;
}
bool Machine::TimerHandlerInstalled() const {
  return board_->vectors[kFirstIrqVector + kIrqTimer] != kBiosTimerHandler;
}
int Machine::InterruptDepth() const { return board_->depth; }
uint8_t Machine::IrqsInService() const { return board_->pic.InService(); }
uint64_t Machine::InterruptsServed() const { return board_->served; }
const uint8_t* Machine::DacEntry(uint8_t index) const { return board_->vga.DacEntry(index); }
uint8_t* Machine::Plane(int plane) { return board_->vga.PlaneData(plane); }

}  // namespace vpc
