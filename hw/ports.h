// Port numbers and register values of the PC hardware the layer drives.
#pragma once
#include <stdint.h>

const uint16_t SEQUENCER_INDEX = 0x3C4;  // VGA sequencer
const uint16_t SEQUENCER_DATA = 0x3C5;
const uint16_t CRTC_INDEX = 0x3D4;       // VGA CRT controller
const uint16_t DAC_WRITE_INDEX = 0x3C8;  // VGA DAC: index, then R, G, B
const uint16_t DAC_DATA = 0x3C9;
const uint16_t INPUT_STATUS_1 = 0x3DA;   // bit 3: vertical retrace
const uint8_t VERTICAL_RETRACE = 0x08;

const uint16_t PIT_CHANNEL0 = 0x40;      // 8253/8254 timer
const uint16_t PIT_COMMAND = 0x43;
const uint8_t PIT_CHANNEL0_MODE3 = 0x36; // channel 0, low then high, mode 3
const uint8_t PIT_LATCH_CHANNEL0 = 0x00;

const uint16_t PIC_COMMAND = 0x20;       // 8259 interrupt controller
const uint8_t PIC_EOI = 0x20;            // non-specific end of interrupt

const uint16_t KEYBOARD_DATA = 0x60;     // keyboard controller
const uint16_t KEYBOARD_CONTROL = 0x61;  // bit 7 acknowledges a byte

const uint8_t TIMER_VECTOR = 8;          // IRQ 0
const uint8_t KEYBOARD_VECTOR = 9;       // IRQ 1
