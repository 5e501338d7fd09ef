// The picture mode 13h shows, 320 by 200, and how often: the one screen the
// program draws for and the virtual PC scans out, so both (and the hosts
// that time its frames) take it from here. Freestanding.
#pragma once
#include <stdint.h>

namespace pc {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;

// The BIOS's numbers for the program's mode and the text mode it leaves in.
constexpr uint8_t VIDEO_MODE_13H = 0x13;
constexpr uint8_t VIDEO_MODE_TEXT = 0x03;

// Mode 13h's timing: a 25.175 MHz dot clock, 800 dots a line (31.469 kHz)
// and 449 lines a frame (70.086 Hz).
constexpr uint64_t DOT_CLOCK_HZ = 25175000;
constexpr uint64_t DOTS_PER_LINE = 800;
constexpr uint64_t LINES_PER_FRAME = 449;
// One frame, in whole nanoseconds (rounded down): 14268123.
constexpr uint64_t FRAME_PERIOD_NS = DOTS_PER_LINE * LINES_PER_FRAME * 1000000000 / DOT_CLOCK_HZ;

}  // namespace pc
