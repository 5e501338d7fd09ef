/* Lays the program out as a flat .COM image: loaded at offset 100h of one
   64 KB segment behind the PSP, code and data first, BSS after the image,
   the foreground stack at the top of the segment. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Room the foreground stack must have at the least; the build measures the
   real need and checks it separately. */
MIN_STACK = DEFINED(MIN_STACK) ? MIN_STACK : 4096;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.com_entry))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }
  __image_end = .;
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __stack_limit = __bss_end;
  __stack_top = 0xFFF0;

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) }
}

ASSERT(__stack_top - __stack_limit >= MIN_STACK,
       "code, data, BSS and stack do not fit the 64 KB segment")
