// The frame-counting build of the .COM (S3DFPS.COM): the timer handler is
// wrapped to count retrace ticks and the passes that flipped a page since
// the tick before; after a warm-up it counts a fixed number of ticks, then
// ends the program as a released Esc would and prints both counts, and the
// BIOS clock ticks that start-up took (loading, tables, up to the timer),
// also into S3DFPS.TXT for runs whose output is not redirected.
#include "hw/hw.h"
#include "pc/dos/dos.h"
#include "pc/dos/report_text.h"

namespace {

// Ticks of the timer, one per retrace: about 1 s of warm-up, 6 s counted
// (longer in the stage-cost builds, whose differences are small).
const uint16_t kWarmUpTicks = 70;
#ifndef SPIN3DS_COUNTED_TICKS
#define SPIN3DS_COUNTED_TICKS 420
#endif
const uint16_t kCountedTicks = SPIN3DS_COUNTED_TICKS;

pc::InterruptBody WrappedTimer;
uint16_t Ticks;
uint16_t Flips;
uint16_t PageAtLastTick;
uint16_t StartClock;
uint16_t StartUpTicks;

// The low word of the BIOS tick count at 0040:006Ch, 18.2 ticks a second.
uint16_t BiosClock() {
  uint16_t ticks;
  asm volatile(
      "pushw %%gs\n\t"
      "movw $0x40, %w0\n\t"
      "movw %w0, %%gs\n\t"
      "movw %%gs:0x6c, %w0\n\t"
      "popw %%gs"
      : "=r"(ticks));
  return ticks;
}

// A pass waits for a tick after its flip, so at most one flip falls between
// two ticks and a changed draw page counts exactly one.
void CountingTimer() {
  const uint16_t before = FrameTicks;
  WrappedTimer();
  // An early tick is not the retrace; after the count nothing changes.
  if (FrameTicks == before || Ticks == kWarmUpTicks + kCountedTicks) return;
  ++Ticks;
  if (DrawPage != PageAtLastTick) {
    PageAtLastTick = DrawPage;
    ++Flips;
  }
  if (Ticks == kWarmUpTicks) Flips = 0;
  if (Ticks == kWarmUpTicks + kCountedTicks) LastKey = 'e';
}

}  // namespace

void DosTestStart() { StartClock = BiosClock(); }

pc::InterruptBody DosTestWrapBody(uint8_t slot, pc::InterruptBody body) {
  if (slot != 0) return body;  // the timer goes in first
  StartUpTicks = static_cast<uint16_t>(BiosClock() - StartClock);
  WrappedTimer = body;
  return CountingTimer;
}

void DosTestEnd() {
  char line[48] = "FRAMES ";
  char* out = line + 7;
  AppendNumber(out, Ticks >= kWarmUpTicks ? Flips : 0);
  for (const char* ticks = " TICKS "; *ticks;) *out++ = *ticks++;
  AppendNumber(out, Ticks >= kWarmUpTicks ? static_cast<uint16_t>(Ticks - kWarmUpTicks) : 0);
  for (const char* start = " START "; *start;) *out++ = *start++;
  AppendNumber(out, StartUpTicks);
  *out = 0;
  pc::WriteLine(line);
  // DOS: create (truncating) the file, write the line, close it.
  static const char kFile[] = "S3DFPS.TXT";
  uint16_t handle;
  bool failed;
  asm volatile("int $0x21"
               : "=a"(handle), "=@ccc"(failed)
               : "a"(0x3C00), "c"(0), "d"(kFile)
               : "memory");
  if (failed) return;
  uint16_t ax = 0x4000;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(out - line), "d"(line) : "memory", "cc");
  ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}
