// The PC's port map: the I/O ports of the VGA, the timer, the interrupt
// controller and the keyboard controller, the VGA's register indices and
// bits, and the values written to them that both the program and the
// virtual PC know. Freestanding.
#pragma once
#include <stdint.h>

namespace pc {

// VGA: its registers answer at 3C0h to 3DFh.
constexpr uint16_t VGA_FIRST_PORT = 0x3C0;
constexpr uint16_t VGA_LAST_PORT = 0x3DF;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t SEQUENCER_DATA = 0x3C5;
constexpr uint16_t DAC_PIXEL_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;  // index, then R, G, B
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;

// An indexed register written as one word to its index port: the index in
// the low byte, the value in the high byte.
constexpr uint16_t IndexedWrite(uint8_t index, uint8_t value) {
  return static_cast<uint16_t>(value << 8 | index);
}

// Sequencer registers (indices at SEQUENCER_INDEX) and their bits.
constexpr uint8_t SEQ_CLOCKING_MODE = 0x01;
constexpr uint8_t SCREEN_OFF_BIT = 0x20;  // blanks the display
constexpr uint8_t SEQ_MAP_MASK = 0x02;    // bits 0-3: the planes a CPU write reaches
constexpr uint8_t SEQ_MEMORY_MODE = 0x04;
constexpr uint8_t EXTENDED_MEMORY_BIT = 0x02;  // all 256 KB
constexpr uint8_t ODD_EVEN_OFF_BIT = 0x04;
constexpr uint8_t CHAIN4_BIT = 0x08;

// CRT controller registers (indices at CRTC_INDEX) and their bits.
constexpr uint8_t CRTC_START_HIGH = 0x0C;  // the display start address
constexpr uint8_t CRTC_START_LOW = 0x0D;
constexpr uint8_t CRTC_OFFSET = 0x13;  // words from one row to the next
constexpr uint8_t CRTC_UNDERLINE = 0x14;
constexpr uint8_t DOUBLEWORD_BIT = 0x40;
constexpr uint8_t COUNT_BY_4_BIT = 0x20;
constexpr uint8_t CRTC_MODE_CONTROL = 0x17;
constexpr uint8_t SYNC_ENABLE_BIT = 0x80;
constexpr uint8_t BYTE_MODE_BIT = 0x40;
constexpr uint8_t ADDRESS_WRAP_BIT = 0x20;  // in word mode: bit 15 rather than 13
constexpr uint8_t COUNT_BY_2_BIT = 0x08;
constexpr uint8_t ROW_SCAN_BITS = 0x03;  // address bits 13-14 from the counter, not the row scan

// Input status 1 bits.
constexpr uint8_t DISPLAY_OFF = 0x01;  // outside the visible area
constexpr uint8_t VERTICAL_RETRACE = 0x08;

// 8253/8254 timer: channels 0 to 2, then the control word. Every channel
// counts at the same input clock.
constexpr uint32_t PIT_INPUT_HZ = 1193182;
constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint16_t PIT_COMMAND = 0x43;
constexpr uint8_t PIT_CHANNEL0_MODE0 = 0x30;  // channel 0, low then high, mode 0 (one shot)
constexpr uint8_t PIT_CHANNEL0_MODE2 = 0x34;  // channel 0, low then high, mode 2 (rate)
constexpr uint8_t PIT_CHANNEL0_MODE3 = 0x36;  // channel 0, low then high, mode 3
constexpr uint8_t PIT_LATCH_CHANNEL0 = 0x00;

// 8259 interrupt controller.
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_DATA = 0x21;  // the mask register
constexpr uint8_t PIC_EOI = 0x20;    // non-specific end of interrupt

// Keyboard controller.
constexpr uint16_t KEYBOARD_DATA = 0x60;
constexpr uint16_t KEYBOARD_CONTROL = 0x61;
constexpr uint8_t KEYBOARD_ACKNOWLEDGE = 0x80;  // port 61h, bit 7: a byte taken
constexpr uint16_t KEYBOARD_STATUS = 0x64;

constexpr uint8_t TIMER_VECTOR = 8;     // IRQ 0
constexpr uint8_t KEYBOARD_VECTOR = 9;  // IRQ 1

}  // namespace pc
