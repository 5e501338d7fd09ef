// What the real-mode platform's C++ half and its assembly half share: the
// symbols of startup.S and the linker script, and the hooks that the test
// builds of the .COM fill in (empty in the program itself).
#pragma once
#include <stdint.h>

#include "pc/platform.h"

extern "C" {
// Paragraph of the program's one segment, kept where the stubs find it by CS.
extern uint16_t DataSegment;
// The bodies the two interrupt stubs call, and each stub's next free stack.
extern pc::InterruptBody EntryBody[2];
extern uint32_t EntryStackTop[2];
extern char EntryStack0[], EntryStack1[];
extern char __stack_limit[], __stack_top[];

void InterruptStub0();
void InterruptStub1();
void TrapDivideError();
void TrapInvalidOpcode();
void IgnoreBreak();
void FailCriticalError();
}

#ifdef SPIN3DS_DOS_TEST
void DosTestStart();
pc::InterruptBody DosTestWrapBody(uint8_t slot, pc::InterruptBody body);
void DosTestEnd();
#if SPIN3DS_DOS_TEST == 4
// The frame-counting build times the program's own video writes.
inline void DosTestVideoWrite() {}
#else
void DosTestVideoWrite();
#endif
#else
inline void DosTestStart() {}
inline pc::InterruptBody DosTestWrapBody(uint8_t, pc::InterruptBody body) { return body; }
inline void DosTestVideoWrite() {}
inline void DosTestEnd() {}
#endif
