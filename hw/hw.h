// The hardware layer: the unchained VGA display with three pages, the
// retrace-locked frame timer and the keyboard handler.
#pragma once
#include <stdint.h>

#include "pc/platform.h"
#include "pc/screen.h"

void HardwareInit();

// Display. Each row of the screen (pc/screen.h) is 80 bytes a plane.
const uint16_t BYTES_PER_ROW = pc::SCREEN_WIDTH / 4;
extern uint16_t DrawPage, ShownPage, LastShownPage;
extern uint16_t RowOffsetTable[241];
void InitModeX();
void SetVideoMode(uint8_t mode);
void SetTextMode();
void ScreenOff();
void ScreenOn();
void SetStartAddress(pc::FarPtr address);
void SetPaletteEntry(uint16_t index, uint16_t red, uint16_t green, uint16_t blue);
void ClearVideoMemory();
void FlipPages();
void ClearDrawPage();
void ExitHook();

// Frame timer. The tunables are initialised and never changed at run time.
extern uint16_t TicksPerFrame;
extern int16_t TimerLead;
extern bool ChainToPrevious;
extern volatile uint16_t FrameTicks;
extern uint16_t TimerPeriod;
extern uint16_t TickInFrame;
extern uint16_t ChainAccumulator;
extern pc::FarPtr PreviousTimerVector;
extern bool TimerInstalled;
void InstallTimer();
void RemoveTimer();
void SetTimerPeriod(uint16_t count);
uint16_t MeasureRefreshPeriod();
uint16_t CalibrateTimerPeriod();
void TimerInterrupt();

// Keyboard.
extern const char ScancodeTable[128];
extern volatile char LastKey;
extern uint8_t SkipCount;
extern pc::FarPtr PreviousKeyboardVector;
extern bool KeyboardInstalled;
void InstallKeyboard();
void RemoveKeyboard();
void KeyboardInterrupt();
void InstallHandlers();
void RemoveHandlers();
