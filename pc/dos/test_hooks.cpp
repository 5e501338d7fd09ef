// Test builds of the .COM: a divide error mid-animation, in the foreground or
// inside the timer handler, and a run that ends by itself and reports the
// deepest use of every stack, found by painting the stacks at start-up.
#include "hw/hw.h"
#include "pc/dos/dos.h"
#include "pc/dos/report_text.h"

namespace {

const uint8_t kPaint = 0xA5;
// Room left untouched below the start-up's own frame when painting.
const uint16_t kPaintGap = 64;

pc::InterruptBody WrappedTimer;

// What this build does: 1 divides by zero in the foreground, 2 in the timer
// handler, 3 reports the stacks.
enum Variant { kForegroundFault = 1, kHandlerFault = 2, kStackReport = 3 };
const Variant kVariant = static_cast<Variant>(SPIN3DS_DOS_TEST);

// About two seconds into the animation: 140 frame ticks on a 70 Hz display,
// or 140 page clears of 8000 word writes each.
const uint16_t kFaultTick = 140;
const uint32_t kFaultWrite = 8000ul * 140;
uint32_t VideoWrites;
uint16_t TimerTicks;

[[gnu::noinline]] void DivideByZero() {
  volatile uint16_t zero = 0;
  uint16_t one = 1;
  asm volatile("xorw %%dx, %%dx\n\tdivw %w1" : "+a"(one) : "r"(zero) : "dx");
}

void FaultingTimer() {
  // Before the body has acknowledged the interrupt: the hardest case.
  if (kVariant == kHandlerFault && ++TimerTicks == kFaultTick) DivideByZero();
  WrappedTimer();
}

void Paint(char* from, char* to) {
  for (char* p = from; p < to; ++p) *p = static_cast<char>(kPaint);
}

uint16_t Used(const char* from, const char* to) {
  const char* p = from;
  while (p < to && *p == static_cast<char>(kPaint)) ++p;
  return static_cast<uint16_t>(to - p);
}

void AppendText(char*& out, const char* text) {
  while (*text) *out++ = *text++;
}

}  // namespace

void DosTestStart() {
  char* here = static_cast<char*>(__builtin_frame_address(0));
  Paint(__stack_limit, here - kPaintGap);
  Paint(EntryStack0, EntryStack1);
  Paint(EntryStack1, reinterpret_cast<char*>(EntryStackTop[1]));
}

pc::InterruptBody DosTestWrapBody(uint8_t slot, pc::InterruptBody body) {
  if (slot != 0) return body;  // the timer goes in first
  WrappedTimer = body;
  return FaultingTimer;
}

void DosTestVideoWrite() {
  if (kVariant == kForegroundFault && ++VideoWrites == kFaultWrite) DivideByZero();
  // The stack report ends as if Esc had been released, by itself.
  if (kVariant == kStackReport && ++VideoWrites == kFaultWrite) LastKey = 'e';
}

void DosTestEnd() {
  if (kVariant != kStackReport) return;
  char line[80];
  char* out = line;
  AppendText(out, "STACK MAIN ");
  AppendNumber(out, Used(__stack_limit, __stack_top));
  AppendText(out, " OF ");
  AppendNumber(out, static_cast<uint16_t>(__stack_top - __stack_limit));
  AppendText(out, " TIMER ");
  AppendNumber(out, Used(EntryStack0, EntryStack1));
  AppendText(out, " KEYBOARD ");
  AppendNumber(out, Used(EntryStack1, reinterpret_cast<char*>(EntryStackTop[1])));
  *out = 0;
  pc::WriteLine(line);
}
