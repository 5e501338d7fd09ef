// The column rasteriser's table and range and the facing test. Its three
// loops, the reset, the edge scan and the column fill, are in columns.cpp,
// which the 16-bit build replaces by hand-written forms.
#include "render/raster.h"

#include "driver/scene.h"
#include "hw/hw.h"

ColumnTableType ColumnTable;
// Until the next face's reset, the last face's range: the only columns that
// can hold crossings. It starts as the whole (zero-filled) table.
int16_t MinColumn = 0;
int16_t MaxColumn = SCREEN_COLUMNS;

// Positive when a, b, c run clockwise on the screen (y grows downwards).
// The products are full 32-bit, and so is the difference, wrapping.
#if defined(__i386__)
// In 386 assembly for the 16-bit build: the differences in 16 bits, the
// products and their difference in 32.
bool FacingTest(uint16_t a, uint16_t b, uint16_t c) {
  bool facing;
  asm("movw (%%esi), %%ax\n\t"
      "subw (%%edi), %%ax\n\t"
      "movswl %%ax, %%eax\n\t"
      "movw 2(%%ebx), %%cx\n\t"
      "subw 2(%%edi), %%cx\n\t"
      "movswl %%cx, %%ecx\n\t"
      "imull %%ecx, %%eax\n\t"
      "movw 2(%%esi), %%cx\n\t"
      "subw 2(%%edi), %%cx\n\t"
      "movswl %%cx, %%ecx\n\t"
      "movw (%%ebx), %%dx\n\t"
      "subw (%%edi), %%dx\n\t"
      "movswl %%dx, %%edx\n\t"
      "imull %%edx, %%ecx\n\t"
      "subl %%ecx, %%eax\n\t"
      "testl %%eax, %%eax\n\t"
      "setg %%al"
      : "=a"(facing)
      : "S"(&ViewVertices[a]), "D"(&ViewVertices[b]), "b"(&ViewVertices[c]), "m"(ViewVertices)
      : "ecx", "edx", "cc");
  return facing;
}
#else
bool FacingTest(uint16_t a, uint16_t b, uint16_t c) {
  const ViewVertex& v1 = ViewVertices[a];
  const ViewVertex& v2 = ViewVertices[b];
  const ViewVertex& v3 = ViewVertices[c];
  const int32_t pa = static_cast<int32_t>(static_cast<int16_t>(v1.ScreenY - v2.ScreenY)) *
                     static_cast<int16_t>(v3.ScreenX - v2.ScreenX);
  const int32_t pb = static_cast<int32_t>(static_cast<int16_t>(v1.ScreenX - v2.ScreenX)) *
                     static_cast<int16_t>(v3.ScreenY - v2.ScreenY);
  return static_cast<int32_t>(static_cast<uint32_t>(pa) - static_cast<uint32_t>(pb)) > 0;
}
#endif
