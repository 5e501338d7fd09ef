// The keyboard handler: takes every byte from the keyboard controller and
// records the character of the key released last. Also puts both interrupt
// handlers in place and takes them away, also on an abnormal end.
#include "hw/hw.h"
#include "pc/ports.h"

// Scancodes 00h to 7Bh; the four entries behind the string's text are 0.
const char ScancodeTable[128] =
    " e1234567890-=  QWERTYUIOP[]  ASDFGHJKL;`\\  ZXCVBNM,./"
    "                                                                      ";

volatile char LastKey;
uint8_t SkipCount;
pc::FarPtr PreviousKeyboardVector;
bool KeyboardInstalled;

namespace {
const uint8_t PREFIX_GREY_KEY = 0xE0;
const uint8_t PREFIX_PAUSE = 0xE1;  // followed by two bytes to skip, twice
const uint8_t KEY_RELEASED = 0x80;

pc::ExitHandler SavedExitHandler;

// Runs at every end; after a normal shut-down both removals do nothing.
void HandlersExitHook() {
  pc::SetExitHead(SavedExitHandler);
  RemoveHandlers();
}
}  // namespace

void KeyboardInterrupt() {
  uint8_t b = pc::InByte(pc::KEYBOARD_DATA);
  uint8_t control = pc::InByte(pc::KEYBOARD_CONTROL);
  pc::OutByte(pc::KEYBOARD_CONTROL, control | pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::KEYBOARD_CONTROL, control & ~pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
  if (b == PREFIX_GREY_KEY) return;
  if (b == PREFIX_PAUSE) {
    SkipCount = static_cast<uint8_t>(SkipCount + 2);
    return;
  }
  if (SkipCount != 0) {
    --SkipCount;
    return;
  }
  if (b & KEY_RELEASED) LastKey = ScancodeTable[b & 0x7F];
}

void InstallKeyboard() {
  LastKey = 0;
  SkipCount = 0;
  PreviousKeyboardVector = pc::GetVector(pc::KEYBOARD_VECTOR);
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(KeyboardInterrupt));
  KeyboardInstalled = true;
}

void RemoveKeyboard() {
  if (!KeyboardInstalled) return;
  pc::SetVector(pc::KEYBOARD_VECTOR, PreviousKeyboardVector);
  KeyboardInstalled = false;
}

void InstallHandlers() {
  // Registered first, so that a run-time error even during calibration
  // gives back the vectors and the timer rate before the process ends.
  SavedExitHandler = pc::ExitHead();
  pc::SetExitHead(HandlersExitHook);
  InstallTimer();
  InstallKeyboard();
}

void RemoveHandlers() {
  RemoveTimer();
  RemoveKeyboard();
}

void HardwareInit() {
  TimerInstalled = false;
  KeyboardInstalled = false;
}
