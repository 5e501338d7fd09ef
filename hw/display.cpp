// The VGA in unchained 256-colour mode with three pages: mode set-up, page
// flipping, clears, palette, blanking, and the return to text mode.
#include "hw/hw.h"
#include "pc/ports.h"
#include "pc/screen.h"

uint16_t DrawPage = 0x0000;
uint16_t ShownPage = 0x4000;
uint16_t LastShownPage = 0x8000;
uint16_t RowOffsetTable[241];

namespace {
pc::ExitHandler SavedExitHandler;

const uint16_t MAP_MASK_ALL_PLANES = pc::IndexedWrite(pc::SEQ_MAP_MASK, 0x0F);
const uint16_t PAGE_WORDS = BYTES_PER_ROW * pc::SCREEN_HEIGHT / 2;  // one page of a plane

// The clocking mode's other bits stay as found.
void SetScreenOffBit(bool off) {
  pc::DisableInterrupts();
  pc::OutByte(pc::SEQUENCER_INDEX, pc::SEQ_CLOCKING_MODE);
  uint8_t clocking = pc::InByte(pc::SEQUENCER_DATA);
  pc::OutByte(pc::SEQUENCER_DATA,
              off ? (clocking | pc::SCREEN_OFF_BIT) : (clocking & ~pc::SCREEN_OFF_BIT));
  pc::EnableInterrupts();
}
}  // namespace

void SetVideoMode(uint8_t mode) { pc::BiosSetMode(mode); }

void SetTextMode() { SetVideoMode(pc::VIDEO_MODE_TEXT); }

void ScreenOff() { SetScreenOffBit(true); }

void ScreenOn() { SetScreenOffBit(false); }

void SetStartAddress(pc::FarPtr address) {
  uint16_t offset = static_cast<uint16_t>(address);
  pc::OutWord(pc::CRTC_INDEX,
              pc::IndexedWrite(pc::CRTC_START_HIGH, static_cast<uint8_t>(offset >> 8)));
  pc::OutWord(pc::CRTC_INDEX, pc::IndexedWrite(pc::CRTC_START_LOW, static_cast<uint8_t>(offset)));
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
  SetVideoMode(pc::VIDEO_MODE_13H);
  pc::DisableInterrupts();
  // Chain-4 and odd/even off: each plane addressed on its own.
  pc::OutWord(
      pc::SEQUENCER_INDEX,
      pc::IndexedWrite(pc::SEQ_MEMORY_MODE, pc::ODD_EVEN_OFF_BIT | pc::EXTENDED_MEMORY_BIT));
  ClearVideoMemory();
  // Byte addressing in the scan-out: doubleword mode and count by 4 off,
  // byte mode on.
  pc::OutWord(pc::CRTC_INDEX, pc::IndexedWrite(pc::CRTC_UNDERLINE, 0));
  pc::OutWord(pc::CRTC_INDEX, pc::IndexedWrite(pc::CRTC_MODE_CONTROL,
                                               pc::SYNC_ENABLE_BIT | pc::BYTE_MODE_BIT |
                                                   pc::ADDRESS_WRAP_BIT | pc::ROW_SCAN_BITS));
  pc::EnableInterrupts();
  SavedExitHandler = pc::ExitHead();
  pc::SetExitHead(ExitHook);
}
