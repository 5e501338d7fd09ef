// Start-up of the .COM and the machine-level entry points C++ cannot express:
// the interrupt entry stubs with their own stacks, the run-time error traps,
// and the far call into a previous interrupt handler.
//
// Memory: one 64 KB segment, CS = DS = ES = SS. The PSP sits below 100h,
// code, data and BSS follow, the foreground stack grows down from the top.
// FS holds A000h for video memory from start-up on; the compiler never
// touches FS or GS. The program and every interrupt stub run with these
// segments and DF = 0, which the 386 loops of render/i386 rely on.

        .code16

// Each interrupt entry gets LEVELS stacks of LEVEL_SIZE bytes. The timer
// handler enables interrupts while it chains to the BIOS clock, so a slow
// chain could let IRQ 0 in again: the nested entry takes the next stack down.
#define LEVEL_SIZE 768
#define LEVELS 2
#define ENTRY_STACK_SIZE (LEVEL_SIZE * LEVELS)

// Exit codes of the run-time errors: 200 plus the processor's vector.
#define ERROR_DIVIDE 200
#define ERROR_INVALID_OPCODE 206
#define ERROR_NESTING 210

        .section .com_entry, "ax"
        .globl _start
_start:
        // 8086 and 80186 keep flags bits 12-15 set; an 80286 in real mode
        // keeps them clear. Only a 386 or later lets them be changed both ways.
        pushfw                          // put back once the test is done
        pushfw
        popw    %ax
        movw    %ax, %cx
        andw    $0x0fff, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xf000, %ax
        cmpw    $0xf000, %ax
        je      .Lno386
        orw     $0xf000, %cx
        pushw   %cx
        popfw
        pushfw
        popw    %ax
        popfw
        testw   $0xf000, %ax
        jz      .Lno386

        // The segment must hold all 64 KB: PSP word 2 is the first
        // paragraph beyond the memory DOS gave us.
        movw    %cs, %ax
        addw    $0x1000, %ax
        cmpw    %ax, 0x0002
        jb      .Lnomemory

        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        movw    %ax, DataSegment        // CS = DS: the stubs read it via CS
        cld

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        movw    $0xa000, %ax
        movw    %ax, %fs

        movl    $__init_array_start, %esi
.Lconstructors:
        cmpl    $__init_array_end, %esi
        jae     .Lbody
        calll   *(%esi)
        addl    $4, %esi
        jmp     .Lconstructors
.Lbody:
        calll   DosStartup              // never returns

.Lno386:
        movw    $.Lno386_text, %dx
        jmp     .Lrefuse
.Lnomemory:
        movw    $.Lnomemory_text, %dx
.Lrefuse:
        // Nothing has been changed yet: say why and leave with code 1.
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c01, %ax
        int     $0x21

.Lno386_text:
        .ascii  "SPIN3DS needs an 80386 or later.\r\n$"
.Lnomemory_text:
        .ascii  "SPIN3DS needs 64 KB of free memory.\r\n$"

        .balign 2
        .globl  DataSegment
DataSegment:
        .word   0

// ---------------------------------------------------------------------------
// Interrupt entries. Everything up to the body call runs with interrupts off
// (the processor cleared IF). The interrupted SS:ESP is kept on our own stack
// and put back with LSS; the level pointer moves down while a body runs, so
// an entry that interrupts its own body gets a fresh stack.

        .text
.macro ENTRY_STUB n
        .balign 2
        .globl  InterruptStub\n
InterruptStub\n:
        movw    %ss, %cs:StubSavedSs\n
        movl    %esp, %cs:StubSavedEsp\n
        cmpl    $EntryStack\n, %cs:EntryStackTop + 4 * \n
        jbe     .Ldeep\n
        movw    %cs:DataSegment, %ss
        movl    %cs:EntryStackTop + 4 * \n, %esp
        pushw   %cs:StubSavedSs\n
        pushl   %cs:StubSavedEsp\n
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    $0xa000, %ax
        movw    %ax, %fs
        subl    $LEVEL_SIZE, EntryStackTop + 4 * \n
        cld
        calll   *EntryBody + 4 * \n
        // The body may have enabled interrupts; our level stays taken until
        // the very end, so nothing may come in while it is given back.
        cli
        addl    $LEVEL_SIZE, EntryStackTop + 4 * \n
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        lssl    (%esp), %esp
        iretw
.Ldeep\n:
        movb    $ERROR_NESTING, %al
        jmp     RuntimeError
.endm

        ENTRY_STUB 0
        ENTRY_STUB 1

// ---------------------------------------------------------------------------
// Run-time errors: the processor's divide error and invalid opcode (the
// program has no coprocessor instruction to fault on). The faulting code is abandoned, so the trap restarts on the
// foreground stack and ends the program through the termination chain, which
// gives back the vectors, the timer rate and text mode.
//
// A fault inside one of our interrupt bodies leaves its IRQ in service at the
// 8259 if the body had not sent its end-of-interrupt yet; that would block
// the clock and the keyboard for DOS too. So when a body was running, the
// trap reads the in-service register and ends IRQ 0 and IRQ 1 by name if
// they are in service (a specific EOI touches nothing else), and frees the
// entry stacks for the interrupts still to come while the chain runs.

        .globl  TrapDivideError
TrapDivideError:
        movb    $ERROR_DIVIDE, %al
        jmp     RuntimeError
        .globl  TrapInvalidOpcode
TrapInvalidOpcode:
        movb    $ERROR_INVALID_OPCODE, %al

RuntimeError:
        cli
        movw    %cs:DataSegment, %bx
        movw    %bx, %ss
        movl    $__stack_top, %esp
        movw    %bx, %ds
        movw    %bx, %es
        movw    $0xa000, %bx
        movw    %bx, %fs
        cld
        movzbl  %al, %eax
        movl    $EntryStack0 + ENTRY_STACK_SIZE, %ebx
        movl    $EntryStack1 + ENTRY_STACK_SIZE, %ecx
        cmpl    %ebx, EntryStackTop
        jne     .Lin_handler
        cmpl    %ecx, EntryStackTop + 4
        je      .Lend
.Lin_handler:
        movl    %ebx, EntryStackTop
        movl    %ecx, EntryStackTop + 4
        movb    %al, %dl
        movb    $0x0b, %al              // OCW3: read the in-service register
        outb    %al, $0x20
        inb     $0x20, %al
        movb    %al, %dh
        testb   $0x01, %dh
        jz      1f
        movb    $0x60, %al              // specific EOI, IRQ 0
        outb    %al, $0x20
1:      testb   $0x02, %dh
        jz      2f
        movb    $0x61, %al              // specific EOI, IRQ 1
        outb    %al, $0x20
2:      movb    $0x0a, %al              // OCW3: back to the request register
        outb    %al, $0x20
        movzbl  %dl, %eax
.Lend:
        pushl   %eax
        calll   _ZN2pc4ExitEh           // pc::Exit(code), never returns

// DOS's Ctrl-C and critical-error exits would end the program behind the
// termination chain's back; DOS restores both vectors from the PSP itself.
        .globl  IgnoreBreak
IgnoreBreak:
        iretw
        .globl  FailCriticalError
FailCriticalError:
        movb    $3, %al                 // fail the call: the caller sees carry
        iretw

// pc::CallAsInterrupt(FarPtr): flags pushed, far call; the handler's IRET
// takes both. A foreign handler may not keep the 32-bit halves or FS and GS,
// so everything is saved around it.
        .globl  _ZN2pc15CallAsInterruptEj
_ZN2pc15CallAsInterruptEj:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushfw
        lcallw  *46(%esp)               // 2 flags + 8 segments + 32 + 4 return
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        retl

        .data
        .balign 4
        .globl  EntryBody
EntryBody:
        .long   0, 0
        .globl  EntryStackTop
EntryStackTop:
        .long   EntryStack0 + ENTRY_STACK_SIZE, EntryStack1 + ENTRY_STACK_SIZE
StubSavedEsp0:
        .long   0
StubSavedEsp1:
        .long   0
StubSavedSs0:
        .word   0
StubSavedSs1:
        .word   0

        .bss
        .balign 4
        .globl  EntryStack0, EntryStack1
EntryStack0:
        .skip   ENTRY_STACK_SIZE
EntryStack1:
        .skip   ENTRY_STACK_SIZE

        .section .note.GNU-stack, "", @progbits
