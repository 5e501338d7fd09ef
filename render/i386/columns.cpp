// The column rasteriser for the 16-bit build, in 386 assembly: the same
// pixels as the facing test, edge scan and column fill of render/columns.cpp,
// with the same widths, wraps and roundings, linked in its place as one
// routine. On a 386 every instruction counts, and these loops are most of
// what a frame executes.
#include <stddef.h>

#include "driver/scene.h"
#include "hw/hw.h"
#include "pc/ports.h"
#include "render/raster.h"

namespace {

// The assembly addresses these fields by their offsets.
static_assert(offsetof(ViewVertex, ScreenY) == 0 && offsetof(ViewVertex, ScreenX) == 2 &&
                  offsetof(ViewVertex, Intensity) == 12 && sizeof(ViewVertex) == 16,
              "vertex layout");
static_assert(sizeof(ColumnCrossings) == 4 && sizeof(ColumnShades) == 2, "column table layout");

// The long edge's steps: the shade step, a zero word, then the row step's
// fraction and whole part, so that the fraction at offset 2 is the top of a
// double word whose bottom is zero.
uint16_t LongSteps[4];

}  // namespace

namespace {

// As the reference: positive when a, b, c run clockwise on the screen, the
// differences in 16 bits, the products and their wrapping difference in 32.
inline __attribute__((always_inline)) bool Facing(uint16_t a, uint16_t b, uint16_t c) {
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
      "testl %%eax, %%eax"
      : "=@ccg"(facing)
      : "S"(&ViewVertices[a]), "D"(&ViewVertices[b]), "b"(&ViewVertices[c]), "m"(ViewVertices)
      : "eax", "ecx", "edx");
  return facing;
}

// Edge left-right (left->ScreenX <= right->ScreenX) into slot Slot of the
// columns it crosses, as the reference's scan: the two steps as 32-bit signed
// divisions by the 16-bit difference, the accumulators advanced over columns
// left of the screen by multiplication, then one pass over the visible
// columns with the row in 16.16 (EBX) and the shade in 8.8 (AX), up to end,
// right's column clamped to the screen (the face's clamps serve its edges).
template <int Slot>
inline __attribute__((always_inline)) void ScanEdge(const ViewVertex* left, const ViewVertex* right,
                                                    int16_t end) {
  int16_t start;
  asm volatile(
      "movw 2(%%esi), %%ax\n\t"
      "movw 2(%%edi), %%dx\n\t"
      "movw %%ax, %[start]\n\t"
      "subw %%ax, %%dx\n\t"
      "jz 9f\n\t"  // vertical: crosses no column
      "movswl %%dx, %%ecx\n\t"
      "movw (%%edi), %%bx\n\t"
      "subw (%%esi), %%bx\n\t"
      "movb 12(%%edi), %%al\n\t"
      "subb 12(%%esi), %%al\n\t"
      "movsbl %%al, %%eax\n\t"
      "shll $8, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ecx\n\t"
      "movl %%eax, %%edi\n\t"  // the shade step, in DI
      "movswl %%bx, %%eax\n\t"
      "shll $16, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ecx\n\t"
      "movl %%eax, %%edx\n\t"  // the row step
      "movzwl (%%esi), %%ebx\n\t"
      "shll $16, %%ebx\n\t"
      "movb 12(%%esi), %%ah\n\t"
      "movb $0, %%al\n\t"
      "movl %%edi, %%esi\n\t"
      "movswl %[start], %%ecx\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jns 8f\n\t"
      // Left of the screen: skip -c columns at once, wrapping as the steps
      // would.
      "negl %%ecx\n\t"
      "movl %%ecx, %%edi\n\t"
      "imull %%edx, %%edi\n\t"
      "addl %%edi, %%ebx\n\t"
      "imulw %%si, %%cx\n\t"
      "addw %%cx, %%ax\n\t"
      "xorl %%ecx, %%ecx\n"
      "8:\n\t"
      ".if %c[slot]\n\t"
      "cmpw %[end], %%cx\n\t"
      "jge 9f\n"
      "10:\n\t"
      // The second slot takes the whole 16.16 row, the fraction landing in
      // the first slot, which the long edge writes afterwards.
      "movl %%ebx, ColumnTable(,%%ecx,4)\n\t"
      "movb %%ah, ColumnTable+%c[shades]+1(,%%ecx,2)\n\t"
      "addl %%edx, %%ebx\n\t"
      "addw %%si, %%ax\n\t"
      "incl %%ecx\n\t"
      "cmpw %[end], %%cx\n\t"
      "jl 10b\n\t"
      ".else\n\t"
      // The first slot takes the row's whole part, kept apart in BX with
      // the fraction in the top of EDX, the two added with a carry between
      // them: the 32-bit sums as they are. The steps wait in LongSteps (the
      // row step's halves stored behind a zero word by one store), and the
      // columns are counted up to zero from the end.
      "movw %%si, %[steps]\n\t"
      "movl %%edx, 4+%[steps]\n\t"
      "movl %%ebx, %%edx\n\t"
      "shll $16, %%edx\n\t"
      "shrl $16, %%ebx\n\t"
      "movswl %[end], %%edi\n\t"
      "subl %%edi, %%ecx\n\t"
      "jge 9f\n\t"
      "leal ColumnTable+%c[shades](,%%edi,2), %%esi\n\t"
      "leal ColumnTable(,%%edi,4), %%edi\n"
      "10:\n\t"
      "movw %%bx, (%%edi,%%ecx,4)\n\t"
      "movb %%ah, (%%esi,%%ecx,2)\n\t"
      "addl 2+%[steps], %%edx\n\t"
      "adcw 6+%[steps], %%bx\n\t"
      "addw %[steps], %%ax\n\t"
      "incl %%ecx\n\t"
      "jnz 10b\n\t"
      ".endif\n"
      "9:"
      : "+S"(left), "+D"(right), [start] "=m"(start), [steps] "+m"(LongSteps)
      : [end] "m"(end), [shades] "i"(offsetof(ColumnTableType, Shade)), [slot] "i"(Slot)
      : "eax", "ebx", "ecx", "edx", "memory", "cc");
}

inline void Swap(const ViewVertex*& x, const ViewVertex*& y) {
  const ViewVertex* t = x;
  x = y;
  y = t;
}

inline bool BetweenRows(const ViewVertex* p) {
  return static_cast<uint16_t>(p->ScreenY) <= SCREEN_ROWS;
}

inline int16_t ClampColumn(int16_t x) {
  return x < 0 ? 0 : (x > SCREEN_COLUMNS ? SCREEN_COLUMNS : x);
}

// Plane by plane: one map-mask write serves every fourth column, and the
// columns of a face never share a byte, so the pixels are those of the
// reference's left-to-right order. A span of h pixels is a jump into a run
// of unrolled steps and stores, one per screen row and each a fixed 7 bytes,
// h steps before its end: the store of step k addresses row k's byte less
// 8000h from DI, and DI is set from the span's bottom row so that the first
// step taken stores the top row. The bias of 8000h makes every displacement need 16 bits,
// which keeps the steps uniform; addresses wrap within the segment. Without
// clamp the rows are taken as they are, one jump instead of the four
// instructions of the clamps: for a face whose corners all lie between the
// top and bottom rows, every crossing does too.
inline __attribute__((always_inline)) void FillColumns(int16_t start, int16_t count, bool clamp) {
  if (count < 1 || count > SCREEN_COLUMNS) return;
  const int16_t end = static_cast<int16_t>(start + count);
  const int16_t planes_end = static_cast<int16_t>(start + (count < 4 ? count : 4));
  int16_t first;
  uint16_t page, clamped;
  uint32_t c = static_cast<uint16_t>(start);
  asm volatile(
      "movw $4f, %[clamped]\n\t"
      "cmpb $0, %[clamp]\n\t"
      "je 0f\n\t"
      "movw $7f, %[clamped]\n"
      // A plane: the map mask (index and mask in one port write, which
      // takes bus time of its own), then its columns from first on.
      "0:\n\t"
      "movw %%si, %[first]\n\t"
      "movw %%si, %%cx\n\t"
      "andb $3, %%cl\n\t"
      "movw %[map_mask], %%ax\n\t"
      "shlb %%cl, %%ah\n\t"
      "movw %[sequencer], %%dx\n\t"
      "outw %%ax, %%dx\n\t"
      "movw %%si, %%ax\n\t"
      "shrw $2, %%ax\n\t"
      "addw %[draw_page], %%ax\n\t"
      "addw $0x8000 - %c[rows] * %c[row_bytes], %%ax\n\t"
      "movw %%ax, %[page]\n"
      "1:\n\t"
      "movw ColumnTable(,%%esi,4), %%ax\n\t"
      "movw ColumnTable+2(,%%esi,4), %%bx\n\t"
      "movw ColumnTable+%c[shades](,%%esi,2), %%dx\n\t"
      // AX the top row, BX the bottom one, DL and DH their shades.
      "cmpw %%ax, %%bx\n\t"
      "jg 2f\n\t"
      "xchgw %%ax, %%bx\n\t"
      "xchgb %%dl, %%dh\n"
      "2:\n\t"
      "jmpw *%[clamped]\n"
      "7:\n\t"
      "testw %%ax, %%ax\n\t"
      "jns 3f\n\t"
      "xorl %%eax, %%eax\n"
      "3:\n\t"
      "cmpw %[rows], %%bx\n\t"
      "jle 4f\n\t"
      "movw %[rows], %%bx\n"
      "4:\n\t"
      "imulw %[row_bytes], %%bx, %%di\n\t"
      "subw %%ax, %%bx\n\t"
      "jle 6f\n\t"
      "addw %[page], %%di\n\t"
      "movb %%dl, %%ch\n\t"
      "movb $0, %%cl\n\t"
      "subb %%dl, %%dh\n\t"
      "movb %%dh, %%ah\n\t"
      "movb $0, %%al\n\t"
      "cwtd\n\t"
      "idivw %%bx\n\t"  // the step: (int8) difference * 256 / h
      "imulw $-7, %%bx, %%bx\n\t"
      "addw $5f, %%bx\n\t"
      "jmpw *%%bx\n\t"
      ".set .Lrow, 0\n\t"
      ".rept %c[rows]\n\t"
      "addw %%ax, %%cx\n\t"
      "movb %%ch, %%fs:(.Lrow * %c[row_bytes] - 0x8000)(%%di)\n\t"
      ".set .Lrow, .Lrow + 1\n\t"
      ".endr\n"
      "5:\n"
      "6:\n\t"
      "addl $4, %%esi\n\t"
      "incw %[page]\n\t"
      "cmpw %[end], %%si\n\t"
      "jl 1b\n\t"
      "movzwl %[first], %%esi\n\t"
      "incl %%esi\n\t"
      "cmpw %[planes_end], %%si\n\t"
      "jl 0b"
      : "+S"(c), [first] "=&m"(first), [page] "=&m"(page), [clamped] "=&m"(clamped)
      : [clamp] "m"(clamp), [end] "m"(end), [planes_end] "m"(planes_end), [draw_page] "m"(DrawPage),
        [sequencer] "i"(pc::SEQUENCER_INDEX),
        [map_mask] "i"(pc::IndexedWrite(pc::SEQ_MAP_MASK, 0x11)), [rows] "i"(SCREEN_ROWS),
        [row_bytes] "i"(BYTES_PER_ROW), [shades] "i"(offsetof(ColumnTableType, Shade))
      : "eax", "ebx", "ecx", "edx", "edi", "memory", "cc");
}

// The reference's steps with the calls between them gone, and with the
// corners ordered by column: every column of the face's range is then
// crossed by one of the short edges, into the second slot, and by the long
// edge, into the first, so no slot needs emptying or testing. An edge's
// crossings depend only on its ends, left one first, and the fill takes
// either slot as the top, so the pixels are the reference's.
inline __attribute__((always_inline)) void DrawOneFace(uint16_t a, uint16_t b, uint16_t c) {
  if (!Facing(a, b, c)) return;
  const ViewVertex* p0 = &ViewVertices[a];
  const ViewVertex* p1 = &ViewVertices[b];
  const ViewVertex* p2 = &ViewVertices[c];
  if (p1->ScreenX < p0->ScreenX) Swap(p0, p1);
  if (p2->ScreenX < p1->ScreenX) Swap(p1, p2);
  if (p1->ScreenX < p0->ScreenX) Swap(p0, p1);
  const int16_t start = ClampColumn(p0->ScreenX);
  const int16_t middle = ClampColumn(p1->ScreenX);
  const int16_t end = ClampColumn(p2->ScreenX);
  ScanEdge<1>(p0, p1, middle);
  ScanEdge<1>(p1, p2, end);
  ScanEdge<0>(p0, p2, end);
  FillColumns(start, static_cast<int16_t>(end - start),
              !(BetweenRows(p0) && BetweenRows(p1) && BetweenRows(p2)));
}

}  // namespace

// As the reference's loop, with each face's fill inlined: no call a face.
void DrawFaces() {
  for (uint16_t i = FaceCount; i-- > 0;) {
    DrawOneFace(Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
  }
}

void DrawFace(uint16_t a, uint16_t b, uint16_t c) { DrawOneFace(a, b, c); }
