// The retrace-locked frame timer: IRQ 0 is programmed to arrive just before
// each vertical retrace; the handler waits for the retrace, restarts the PIT
// from it and counts a frame tick, and keeps the system clock running.
#include "hw/hw.h"
#include "pc/ports.h"

uint16_t TicksPerFrame = 0;   // 0: measure the refresh period
int16_t TimerLead = -300;     // PIT clocks added to the fixed period
bool ChainToPrevious = true;  // keep calling the BIOS clock handler

volatile uint16_t FrameTicks;
uint16_t TimerPeriod;
uint16_t TickInFrame;
uint16_t ChainAccumulator;
pc::FarPtr PreviousTimerVector;
bool TimerInstalled;

namespace {
const uint16_t FRAME_PIT_COUNT = 17045;  // PIT clocks of one 70 Hz frame
const int16_t CALIBRATION_TOLERANCE = 5;
const uint16_t CALIBRATION_PAIRS = 10;

void ProgramChannel0(uint16_t count) {
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, static_cast<uint8_t>(count));
  pc::OutByte(pc::PIT_CHANNEL0, static_cast<uint8_t>(count >> 8));
}

bool InRetrace() { return (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) != 0; }

// Waits for the end of any retrace in progress, then for the next start.
void WaitRetraceStart() {
  while (InRetrace()) {
  }
  while (!InRetrace()) {
  }
}
}  // namespace

void SetTimerPeriod(uint16_t count) {
  pc::DisableInterrupts();
  ProgramChannel0(count);
  pc::EnableInterrupts();
}

uint16_t MeasureRefreshPeriod() {
  WaitRetraceStart();
  ProgramChannel0(0);
  WaitRetraceStart();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_LATCH_CHANNEL0);
  uint16_t low = pc::InByte(pc::PIT_CHANNEL0);
  uint16_t high = pc::InByte(pc::PIT_CHANNEL0);
  // Mode 3 counts down by two per input clock from 65536.
  return static_cast<uint16_t>(0u - (low | (high << 8)));
}

uint16_t CalibrateTimerPeriod() {
  uint16_t tries = 0;
  uint16_t b;
  for (;;) {
    pc::DisableInterrupts();
    uint16_t a = MeasureRefreshPeriod();
    b = MeasureRefreshPeriod();
    pc::EnableInterrupts();
    if (++tries > CALIBRATION_PAIRS) break;
    int16_t d = static_cast<int16_t>(a - b);
    if (d <= CALIBRATION_TOLERANCE && d >= -CALIBRATION_TOLERANCE) break;
  }
  // 97.5 per cent of the refresh period, in input clocks.
  return static_cast<uint16_t>(static_cast<uint32_t>(b) * 975u / 1000u / 2u);
}

void TimerInterrupt() {
  pc::DisableInterrupts();
  if (++TickInFrame < TicksPerFrame) {
    pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
    pc::EnableInterrupts();
    return;
  }
  TickInFrame = 0;
  while (!InRetrace()) {
  }
  ProgramChannel0(TimerPeriod);
  FrameTicks = static_cast<uint16_t>(FrameTicks + 1);
  if (ChainToPrevious) {
    uint16_t before = ChainAccumulator;
    uint16_t sum = static_cast<uint16_t>(before + TimerPeriod);
    ChainAccumulator = sum;
    // Signed overflow: once per 65536 counts of programmed period.
    if ((before ^ sum) & (TimerPeriod ^ sum) & 0x8000) {
      pc::EnableInterrupts();
      pc::CallAsInterrupt(PreviousTimerVector);  // it sends the EOI itself
      return;
    }
  }
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  pc::EnableInterrupts();
}

void InstallTimer() {
  FrameTicks = 0;
  TickInFrame = 0;
  TimerPeriod = 0xFFFF;
  PreviousTimerVector = pc::GetVector(pc::TIMER_VECTOR);
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(TimerInterrupt));
  // Installed from here on, not only once the period is known: a run-time
  // error during the calibration must still find the vector to give back.
  TimerInstalled = true;
  if (TicksPerFrame != 0) {
    TimerPeriod = static_cast<uint16_t>(FRAME_PIT_COUNT / TicksPerFrame + TimerLead);
  } else {
    TimerPeriod = CalibrateTimerPeriod();
  }
  SetTimerPeriod(TimerPeriod);
}

void RemoveTimer() {
  if (!TimerInstalled) return;
  pc::SetVector(pc::TIMER_VECTOR, PreviousTimerVector);
  SetTimerPeriod(0);
  TimerInstalled = false;
}
