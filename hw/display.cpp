// The VGA in unchained 256-colour mode with three pages: mode set-up, page
// flipping, clears, palette, blanking, and the return to text mode.
#include "hw/hw.h"
#include "pc/ports.h"

uint16_t DrawPage = 0x0000;
uint16_t ShownPage = 0x4000;
uint16_t LastShownPage = 0x8000;
uint16_t RowOffsetTable[241];

namespace {
pc::ExitHandler SavedExitHandler;

const uint16_t MAP_MASK_ALL_PLANES = 0x0F02;                  // sequencer index 2 := 0Fh
const uint16_t PAGE_WORDS = BYTES_PER_ROW * SCREEN_ROWS / 2;  // one page of a plane

// Sequencer index 1 bit 5 blanks the display; the other bits stay as found.
void SetScreenOffBit(bool off) {
  pc::DisableInterrupts();
  pc::OutByte(pc::SEQUENCER_INDEX, 0x01);
  uint8_t clocking = pc::InByte(pc::SEQUENCER_DATA);
  pc::OutByte(pc::SEQUENCER_DATA, off ? (clocking | 0x20) : (clocking & ~0x20));
  pc::EnableInterrupts();
}
}  // namespace

void SetVideoMode(uint8_t mode) { pc::BiosSetMode(mode); }

void SetTextMode() { SetVideoMode(0x03); }

void ScreenOff() { SetScreenOffBit(true); }

void ScreenOn() { SetScreenOffBit(false); }

void SetStartAddress(pc::FarPtr address) {
  uint16_t offset = static_cast<uint16_t>(address);
  pc::OutWord(pc::CRTC_INDEX, static_cast<uint16_t>((offset & 0xFF00) | 0x0C));
  pc::OutWord(pc::CRTC_INDEX, static_cast<uint16_t>((offset << 8) | 0x0D));
}

void SetPaletteEntry(uint16_t index, uint16_t red, uint16_t green, uint16_t blue) {
  pc::OutByte(pc::DAC_WRITE_INDEX, static_cast<uint8_t>(index));
  pc::OutByte(pc::DAC_DATA, static_cast<uint8_t>(red));
  pc::OutByte(pc::DAC_DATA, static_cast<uint8_t>(green));
  pc::OutByte(pc::DAC_DATA, static_cast<uint8_t>(blue));
}

void ClearVideoMemory() {
  pc::OutWord(pc::SEQUENCER_INDEX, MAP_MASK_ALL_PLANES);
  for (uint16_t i = 0; i < 32768; ++i) pc::VideoWriteWord(static_cast<uint16_t>(i * 2), 0);
}

void ClearDrawPage() {
  pc::OutWord(pc::SEQUENCER_INDEX, MAP_MASK_ALL_PLANES);
  pc::VideoFillWords(DrawPage, 0, PAGE_WORDS);
}

void FlipPages() {
  uint16_t drawn = DrawPage;
  DrawPage = LastShownPage;
  LastShownPage = ShownPage;
  ShownPage = drawn;
  SetStartAddress(0xA0000000u | ShownPage);
}

void ExitHook() {
  pc::SetExitHead(SavedExitHandler);
  // After a normal end shut-down has set text mode already; after a
  // run-time error this makes the message readable.
  if (pc::ExitCode() != 0) SetTextMode();
}

void InitModeX() {
  for (uint16_t y = 0; y <= 240; ++y) RowOffsetTable[y] = static_cast<uint16_t>(BYTES_PER_ROW * y);
  SetVideoMode(0x13);
  pc::DisableInterrupts();
  pc::OutWord(pc::SEQUENCER_INDEX, 0x0604);  // chain-4 and odd/even off
  ClearVideoMemory();
  pc::OutWord(pc::CRTC_INDEX, 0x0014);  // underline: byte addressing
  pc::OutWord(pc::CRTC_INDEX, 0xE317);  // mode control: byte mode
  pc::EnableInterrupts();
  SavedExitHandler = pc::ExitHead();
  pc::SetExitHead(ExitHook);
}
