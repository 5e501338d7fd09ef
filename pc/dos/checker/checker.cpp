// CHECKER.COM: run before and after the program in one DOS session, it
// prints what the program must give back: vectors 8 and 9, the video mode
// and the rate of the BIOS clock, timed by PIT channel 2, which the program
// never touches.
#include "driver/program.h"
#include "pc/platform.h"
#include "pc/ports.h"

namespace {

const uint16_t kPitChannel2 = 0x42;
const uint16_t kSpeakerControl = 0x61;  // bit 0: channel 2 gate, bit 1: speaker
const uint8_t kChannel2Mode2 = 0xB4;    // low then high byte, rate generator
const uint8_t kLatchChannel2 = 0x80;
const uint16_t kTicksToTime = 18;  // about one second of BIOS ticks
const uint32_t kGiveUpClocks = 4 * pc::PIT_INPUT_HZ;

uint16_t BiosTicks() {  // the low word of the tick count at 0040:006C
  uint16_t ticks;
  asm volatile(
      "pushw %%es\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "movw %%es:0x6c, %%ax\n\t"
      "popw %%es"
      : "=a"(ticks));
  return ticks;
}

uint8_t VideoMode() {
  uint16_t ax = 0x0F00;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax) : : "bx", "memory");
  return static_cast<uint8_t>(ax);
}

uint16_t ReadChannel2() {
  pc::OutByte(pc::PIT_COMMAND, kLatchChannel2);
  uint16_t low = pc::InByte(kPitChannel2);
  return static_cast<uint16_t>(low | pc::InByte(kPitChannel2) << 8);
}

// Channel 2 runs down from 65536 once per input clock; polled often enough,
// the 16-bit differences add up to the clocks that went by.
struct PitClock {
  uint16_t last = ReadChannel2();
  uint32_t clocks = 0;
  void Poll() {
    const uint16_t now = ReadChannel2();
    clocks += static_cast<uint16_t>(last - now);
    last = now;
  }
};

// BIOS ticks per ten seconds of PIT time, 0 if the clock stands still.
uint16_t ClockRate() {
  const uint8_t control = pc::InByte(kSpeakerControl);
  pc::OutByte(kSpeakerControl, static_cast<uint8_t>((control & ~2) | 1));
  pc::OutByte(pc::PIT_COMMAND, kChannel2Mode2);
  pc::OutByte(kPitChannel2, 0);
  pc::OutByte(kPitChannel2, 0);
  PitClock pit;
  uint16_t start = BiosTicks();
  while (BiosTicks() == start && pit.clocks < kGiveUpClocks) pit.Poll();
  start = BiosTicks();
  pit.clocks = 0;
  while (static_cast<uint16_t>(BiosTicks() - start) < kTicksToTime && pit.clocks < kGiveUpClocks) {
    pit.Poll();
  }
  pc::OutByte(kSpeakerControl, control);
  const uint16_t ticks = static_cast<uint16_t>(BiosTicks() - start);
  if (ticks == 0 || pit.clocks == 0) return 0;
  return static_cast<uint16_t>(ticks * pc::PIT_INPUT_HZ * 10u / pit.clocks);
}

char* Hex(char* out, uint32_t value, int digits) {
  while (digits-- > 0) *out++ = "0123456789ABCDEF"[(value >> (4 * digits)) & 15];
  return out;
}

char* Text(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

char* Decimal(char* out, uint16_t value) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

void ProgramMain() {
  char line[40];
  for (uint8_t vector = 8; vector <= 9; ++vector) {
    const pc::FarPtr address = pc::GetVector(vector);
    char* out = Hex(Text(line, "VECTOR "), vector, 2);
    out = Hex(Text(Hex(Text(out, " "), address >> 16, 4), ":"), address & 0xFFFF, 4);
    *out = 0;
    pc::WriteLine(line);
  }
  *Hex(Text(line, "MODE "), VideoMode(), 2) = 0;
  pc::WriteLine(line);
  *Decimal(Text(line, "CLOCK "), ClockRate()) = 0;
  pc::WriteLine(line);
  pc::Exit(0);
}
