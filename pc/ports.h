// The PC's port map: the I/O ports of the VGA, the timer, the interrupt
// controller and the keyboard controller, and the values written to them
// that both the program and the virtual PC know. Freestanding.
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
constexpr uint8_t VERTICAL_RETRACE = 0x08;  // input status 1, bit 3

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
