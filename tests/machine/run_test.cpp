// Whole runs on the virtual PC: a small program body that sets mode 13h,
// draws, waits for retraces and ends, run twice for identical results, and
// the ways a run can end (exit, run-time error, machine failure).
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "pc/platform.h"
#include "pc/ports.h"
#include "pc/virtual/machine.h"
#include "tests/support/given_back.h"

namespace {

// Sets mode 13h, turns it unchained, draws a pixel per frame and ends after
// a few halts in text mode.
void DrawingProgram() {
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0604);
  pc::OutWord(pc::CRTC_INDEX, 0x0014);
  pc::OutWord(pc::CRTC_INDEX, 0xE317);
  pc::OutByte(pc::DAC_WRITE_INDEX, 1);
  pc::OutByte(pc::DAC_DATA, 63);
  pc::OutByte(pc::DAC_DATA, 32);
  pc::OutByte(pc::DAC_DATA, 0);
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0F02);
  for (int i = 0; i < 40; ++i) {
    pc::VideoWriteByte(static_cast<uint16_t>(80 * i + i / 4), 1);
    pc::Halt();
  }
  pc::BiosSetMode(pc::VIDEO_MODE_TEXT);
  pc::WriteLine("done");
  pc::Exit(0);
}

vpc::Config Isolated() {
  vpc::Config config;
  config.isolate = true;
  // A run-time error raised by the host goes to pc::Exit with its number, so it passes through the
  // exit handlers and becomes the exit code.
  config.run_error = pc::Exit;
  return config;
}

// Both runs use the same machine object, so this also shows that the first run leaves nothing
// behind that changes the second.
TEST(Run, TwoIdenticalRunsGiveIdenticalResults) {
  vpc::Machine machine(Isolated());
  vpc::RunResult a = machine.Run(DrawingProgram);
  vpc::RunResult b = machine.Run(DrawingProgram);
  EXPECT_EQ(a.failure, "");
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.stdout_text, "done\r\n");
  EXPECT_GT(a.frames, 0u);
  EXPECT_EQ(a.frames, a.frame_hashes.size());
  EXPECT_EQ(a.frame_hashes, b.frame_hashes);
  EXPECT_EQ(a.virtual_ns, b.virtual_ns);
  EXPECT_EQ(a.bios_ticks, b.bios_ticks);
  support::ExpectMachineGivenBack(a);
}

// Hashes each frame in the callback with Fnv1a64 and compares the list with the one a hashing
// machine collected, so the setting may change neither the number of frames nor their pixels.
TEST(Run, WithoutHashesTheFramesStillComeToCallbacks) {
  vpc::RunResult hashed;
  {
    vpc::Machine machine{vpc::Config()};
    hashed = machine.Run(DrawingProgram);
  }
  vpc::Config config;
  config.hash_frames = false;
  vpc::Machine machine(config);
  std::vector<uint64_t> shown;
  machine.OnFrame(
      [&](uint64_t, const uint8_t* rgb) { shown.push_back(vpc::Fnv1a64(rgb, vpc::kFrameBytes)); });
  const vpc::RunResult r = machine.Run(DrawingProgram);
  EXPECT_TRUE(r.frame_hashes.empty());
  EXPECT_EQ(r.frames, hashed.frames);
  EXPECT_EQ(shown, hashed.frame_hashes);
}

// A program that takes over the timer, keeps halting and relies on its
// termination handler to give everything back: for run-time errors.
pc::FarPtr saved_vector8;
pc::ExitHandler saved_exit;
// Counts the runs that share this process's statics; the isolated runs below each expect to find
// it at 0.
int static_runs = 0;

// Only ends the interrupt. Without the EOI, IRQ 0 would stay in service and the halts that follow
// would never wake.
void TimerBody() { pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI); }

void GiveBack() {
  pc::SetExitHead(saved_exit);
  pc::SetVector(pc::TIMER_VECTOR, saved_vector8);
  pc::DisableInterrupts();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 0);
  pc::OutByte(pc::PIT_CHANNEL0, 0);
  pc::EnableInterrupts();
  pc::BiosSetMode(pc::VIDEO_MODE_TEXT);
  pc::WriteLine(pc::ExitCode() == 0 ? "normal end" : "abnormal end");
}

void HaltingForever() {
  char line[] = "run 0";
  line[4] = static_cast<char>('0' + ++static_runs);
  pc::WriteLine(line);
  saved_exit = pc::ExitHead();
  pc::SetExitHead(GiveBack);
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  saved_vector8 = pc::GetVector(pc::TIMER_VECTOR);
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(TimerBody));
  pc::DisableInterrupts();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 0x00);
  pc::OutByte(pc::PIT_CHANNEL0, 0x10);
  pc::EnableInterrupts();
  for (;;) pc::Halt();
}

TEST(Run, RunTimeErrorEndsThroughTheTerminationChain) {
  vpc::Machine machine(Isolated());
  machine.OnFrame([&machine](uint64_t n, const uint8_t*) {
    if (n == 5) machine.RaiseRunError(200);
  });
  vpc::RunResult r = machine.Run(HaltingForever);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.exit_code, 200);
  // The error ends the program at the fifth frame, and GiveBack adds none.
  EXPECT_EQ(r.frames, 5u);
  // Isolated runs start from fresh static state: each one is the first.
  EXPECT_EQ(r.stdout_text, "run 1\r\nabnormal end\r\n");
  support::ExpectMachineGivenBack(r);
  vpc::RunResult again = machine.Run(HaltingForever);
  EXPECT_EQ(again.stdout_text, r.stdout_text);
  EXPECT_EQ(again.frame_hashes, r.frame_hashes);
}

// Polls input status 1 for each retrace and writes the map mask per
// column in between, as the program's timer handler and rasteriser do, for
// ever.
void PollingAndDrawing() {
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0604);
  pc::OutWord(pc::CRTC_INDEX, 0x0014);
  pc::OutWord(pc::CRTC_INDEX, 0xE317);
  for (uint8_t colour = 0;; ++colour) {
    while (!(pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE)) {
    }
    while (pc::InByte(pc::INPUT_STATUS_1) & pc::VERTICAL_RETRACE) {
    }
    for (uint16_t x = 0; x < 320; ++x) {
      pc::OutByte(pc::SEQUENCER_INDEX, pc::SEQ_MAP_MASK);
      pc::OutByte(pc::SEQUENCER_DATA, static_cast<uint8_t>(1 << (x & 3)));
      pc::VideoWriteByte(static_cast<uint16_t>(x / 4 + 80 * (colour % 200)), colour);
    }
  }
}

// A callback that skips the points it promises to have nothing to do at
// sees the run exactly as one called at every point: the busy ports' quiet
// paths change nothing but the calls, and the first point at the promised
// time still comes to it.
TEST(Run, PointsSkippedByPromiseLeaveTheRunAsItWas) {
  constexpr uint64_t kErrorAtNs = 100000000;  // 7 frames in
  uint64_t calls[2] = {};
  vpc::RunResult runs[2];
  for (int skip = 0; skip < 2; ++skip) {
    vpc::Config config;
    config.clock = vpc::ClockMode::Deterministic;
    config.run_error = pc::Exit;
    config.port_write_log_limit = 0;
    vpc::Machine machine(config);
    machine.OnInterruptPoint([&, skip](uint64_t now_ns) {
      ++calls[skip];
      if (now_ns >= kErrorAtNs) machine.RaiseRunError(7);
      if (skip) machine.SkipPointsUntil(std::min(now_ns + 1000000, kErrorAtNs));
    });
    runs[skip] = machine.Run(PollingAndDrawing);
  }
  EXPECT_EQ(runs[0].failure, "");
  EXPECT_EQ(runs[0].exit_code, 7);
  EXPECT_EQ(runs[1].exit_code, 7);
  EXPECT_EQ(runs[1].virtual_ns, runs[0].virtual_ns);
  EXPECT_EQ(runs[1].frame_hashes, runs[0].frame_hashes);
  EXPECT_GT(runs[0].frames, 5u);
  // The promise lets by far most points pass.
  EXPECT_LT(calls[1] * 10, calls[0]);
}

void LeavesTheMachineChanged() {
  pc::BiosSetMode(pc::VIDEO_MODE_13H);
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(TimerBody));
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 0x00);
  pc::OutByte(pc::PIT_CHANNEL0, 0x10);
  pc::DisableInterrupts();
  pc::Exit(0);
}

TEST(Run, ContractReportsWhatWasNotGivenBack) {
  vpc::Machine machine{vpc::Config()};
  vpc::RunResult r = machine.Run(LeavesTheMachineChanged);
  // Broken contract items are only reported: they change neither the exit code nor the end of the
  // run.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.video_mode_changed);
  EXPECT_TRUE(r.contract.vector8_restored);
  EXPECT_FALSE(r.contract.vector9_restored);
  EXPECT_FALSE(r.contract.pit_restored);
  EXPECT_FALSE(r.contract.text_mode);
  EXPECT_TRUE(r.contract.eoi_balanced);
  EXPECT_FALSE(r.contract.interrupts_enabled);
}

void HaltsWithInterruptsOff() {
  pc::DisableInterrupts();
  pc::Halt();
}
void HaltsWithTheTimerStopped() {
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);  // a mode without a count: channel 0 waits
  pc::Halt();
}
// Serves as both program and IRQ 0 handler. The first pass halts, the timer enters the function
// again, and that second halt waits with no EOI sent. The timer still runs, so this ends by the
// time limit and not by the "no interrupt to come" check.
void HaltsInAHandlerThatNeverEnds() {
  pc::SetVector(pc::TIMER_VECTOR, pc::InterruptEntry(HaltsInAHandlerThatNeverEnds));
  pc::EnableInterrupts();  // IRQ 0 stays in service: nothing can come
  pc::Halt();
}
// The far pointer holds the segment in its high word and the offset in its low word, hence
// 1234:5678 in the message.
void CallsNowhere() { pc::CallAsInterrupt(0x12345678); }
void CallsItself() { pc::CallAsInterrupt(pc::InterruptEntry(CallsItself)); }

TEST(Run, MachineFailuresEndTheRunWithAMessage) {
  struct Case {
    void (*program)();
    const char* message;
  };
  const Case cases[] = {
      {HaltsWithInterruptsOff, "HLT with interrupts disabled: the CPU would wait forever"},
      {HaltsWithTheTimerStopped, "HLT with no interrupt to come: the CPU would wait forever"},
      {HaltsInAHandlerThatNeverEnds, "HLT saw no interrupt for 10 seconds"},
      {CallsNowhere, "a handler call went to 1234:5678, where no handler is"},
      {CallsItself, "interrupt handlers nest without end"},
  };
  for (const Case& c : cases) {
    // A new machine for each case, since these programs leave vectors, PIT and interrupt flag
    // changed.
    vpc::Machine machine{vpc::Config()};
    vpc::RunResult r = machine.Run(c.program);
    EXPECT_EQ(r.failure, c.message);
    EXPECT_EQ(r.exit_code, -1);
  }
}

// A 1 kHz timer and fifty halts: 50 ms that a real-time machine sleeps
// through rather than spins.
void FiftyMilliseconds() {
  pc::DisableInterrupts();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 1193 & 0xFF);
  pc::OutByte(pc::PIT_CHANNEL0, 1193 >> 8);
  pc::EnableInterrupts();
  // Each halt ends at the next timer edge: 50 periods of 1193 clocks, about 0.99985 ms each, make
  // 49.99 ms, which is why the test asks for at least 49 ms. The BIOS handler is still in place
  // and sends the EOIs.
  for (int i = 0; i < 50; ++i) pc::Halt();
  pc::OutByte(pc::PIT_COMMAND, pc::PIT_CHANNEL0_MODE3);
  pc::OutByte(pc::PIT_CHANNEL0, 0);
  pc::OutByte(pc::PIT_CHANNEL0, 0);
  pc::Exit(0);
}

double Seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST(Run, RealTimeFollowsTheHostClockAndSleepsInHalt) {
  vpc::Config config;
  config.clock = vpc::ClockMode::RealTime;
  vpc::Machine machine(config);
  double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  vpc::RunResult r = machine.Run(FiftyMilliseconds);
  wall = Seconds(CLOCK_MONOTONIC) - wall;
  cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  EXPECT_EQ(r.failure, "");
  EXPECT_GE(r.virtual_ns, 49000000u);
  EXPECT_GE(wall, 0.049);
  // CPU time covers the whole process, so a halt that spun would bring it close to the wall time.
  EXPECT_LT(cpu, wall / 2) << "halts sleep";
  // The program never leaves text mode, and no frames are counted there, though 50 ms would hold
  // three retraces.
  EXPECT_EQ(r.frames, 0u);
}

}  // namespace
