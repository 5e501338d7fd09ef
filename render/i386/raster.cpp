// The face loop of the 16-bit build, in 386 assembly: the same pixels as the
// facing test, edge scan and column fill of render/raster.cpp, with the
// same widths, wraps and roundings, linked in its place as one routine. On
// a 386 every instruction counts, and this loop is most of what a frame
// executes.
#include <stddef.h>

#include "driver/scene.h"
#include "hw/hw.h"
#include "pc/ports.h"
#include "render/raster.h"
#include "render/i386/scratch.h"

namespace {

static_assert(offsetof(ViewVertex, ScreenY) == 0 && offsetof(ViewVertex, ScreenX) == 2 &&
                  offsetof(ViewVertex, Intensity) == 12 && sizeof(ViewVertex) == 16,
              "vertex layout");
static_assert(offsetof(FaceRecord, Vertex1) == 2 && offsetof(FaceRecord, Vertex3) == 6 &&
                  sizeof(FaceRecord) == 8,
              "face layout");

// The assembly addresses the crossings by these offsets too.
static_assert(offsetof(Crossings, LongRow) == 2 && offsetof(Crossings, ShortRow) == 4 &&
                  offsetof(Crossings, LongShade) == 6 && offsetof(Crossings, ShortShade) == 8 &&
                  sizeof(Crossings) == 12,
              "crossing layout");

}  // namespace

FrameScratch Scratch;

// Farthest first, as the reference. For each face facing the viewer:
//
// - its corners ordered by column, so that every column of its range is
//   crossed by the long edge and by one of the two short ones: no slot needs
//   emptying or testing. An edge's crossings depend only on its ends, left
//   one first, and the fill takes either crossing as the top, so the pixels
//   are the reference's.
// - each edge's row step a 32-bit signed division by its 16-bit width, its
//   shade step a 16-bit one, its sums started at its left corner and
//   advanced over columns left of the screen by one multiplication; the long
//   edge stepped together with the short one of each of two passes, the row
//   in 16.16 and the shade in 8.8, wrapping as the reference's sums.
// - the fill plane by plane: one map-mask write serves every fourth column,
//   and the columns of a face never share a byte, so the order of its planes
//   does not change a pixel. A face starts on the plane the last one left
//   selected when it has a column there, which saves most faces one port
//   write.
// - a span of h pixels is drawn by a run of unrolled steps, one for each
//   screen row, each a shade step and a store in a fixed 7 bytes. A table
//   by h gives the place h steps before the run's end, and the loop jumps
//   there, so exactly h steps are taken. Step k stores at BP + DI +
//   80k - 8000h: DI is 80 times the span's bottom row, and BP the column's
//   byte in the page plus 8000h less 80 times the 200 rows, so the first
//   step taken stores the span's top row and each next one the row below.
//   The 8000h bias gives every step a 16-bit displacement, so all are the
//   same size; the 16-bit sum wraps within the segment to the pixel.
// - a face whose three corners all lie between the top and bottom rows has
//   every crossing between them too, so its spans skip the clamps: one jump
//   a column instead of four instructions.
//
// Segments, as startup.S and the interrupt stubs set them: ES = DS and
// DF = 0 for the STOSD that empties the shades, SS = DS for the crossings
// addressed through EBP, FS = A000h for the stores to video memory. The
// 32-bit addresses stay inside what they name: a corner's offset is its
// index, below the loader's vertex count, times 16; a crossing's is a
// clamped column, 0 to 320, times 12; the heights table takes h, 1 to 200
// (the bottom row, sign-extended into EBX, is then not negative).
void DrawFaces() {
  static_assert(sizeof(Scratch.Columns) == SCREEN_COLUMNS * sizeof(Crossings),
                "a crossing for each column");
  static_assert(sizeof(ViewVertices) == (ARRAY_MAXCOORDS + 1) * 16, "16 bytes a vertex");
  if (FaceCount == 0) return;
  asm volatile(
      ".pushsection .bss\n\t"
      ".balign 4\n"
      ".Lface%=: .skip 4\n"    // the face record
      ".Lmiddle%=: .skip 4\n"  // the middle and right corners, as offsets into ViewVertices
      ".Lright%=: .skip 4\n"
      ".Llong_row%=: .skip 4\n"  // the edges' steps
      ".Lshort_row%=: .skip 4\n"
      ".Llong_shade%=: .skip 2\n"
      ".Lshort_shade%=: .skip 2\n"
      ".Lmid_at%=: .skip 4\n"  // the middle and end columns' crossings, as offsets
      ".Lend%=: .skip 4\n"
      ".Lstart%=: .skip 2\n"  // the face's columns, clamped to the screen
      ".Lmid%=: .skip 2\n"
      ".Lstop%=: .skip 2\n"
      ".Lclamp%=: .skip 2\n"   // where a column goes after its crossings' order
      ".Lplanes%=: .skip 2\n"  // planes left to fill
      ".Lplanes_end%=: .skip 2\n"
      ".Lplane%=: .skip 2\n"  // the first column of the plane selected last
      ".Lmask%=: .skip 2\n"   // its map-mask write: index and mask
      ".Lpage%=: .skip 2\n"   // the draw page plus the run's bias
      ".popsection\n\t"
      ".pushsection .rodata\n\t"
      ".balign 2\n"
      ".Lheights%=:\n\t"
      ".set .Lh, 1\n\t"
      ".rept %c[rows]\n\t"
      ".word .Lrun_end%= - 7 * .Lh\n\t"
      ".set .Lh, .Lh + 1\n\t"
      ".endr\n\t"
      ".popsection\n\t"

      // The row and shade steps of the edge lft-rgt (registers holding the
      // corners) into row and shade. The shade's quotient, at most 32512 in
      // size for a width of 1, is the 32-bit division's in 16 bits: within
      // the loader's bound on coordinates a face spans a few thousand
      // columns at most, so the width is positive.
      ".macro STEPS%= lft, rgt, row, shade\n\t"
      "movw %c[v]+2(%%\\rgt), %%bp\n\t"
      "subw %c[v]+2(%%\\lft), %%bp\n\t"
      "movswl %%bp, %%ebp\n\t"
      "movw %c[v](%%\\rgt), %%ax\n\t"
      "subw %c[v](%%\\lft), %%ax\n\t"
      "shll $16, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ebp\n\t"
      "movl %%eax, \\row\n\t"
      "movb %c[v]+12(%%\\rgt), %%ah\n\t"
      "subb %c[v]+12(%%\\lft), %%ah\n\t"
      "movb $0, %%al\n\t"
      "cwtd\n\t"
      "idivw %%bp\n\t"
      "movw %%ax, \\shade\n\t"
      ".endm\n\t"
      // The crossings of the columns from EBP + EDI up to EBP: the short
      // edge's row (ESI) and shade (AX), then the long edge's (EBX, CX),
      // each row stored whole, its fraction landing in the word below.
      ".macro CROSS%=\n"
      // EBP as a base addresses through SS: SS = DS
      "8:\n\t"
      "movl %%esi, %c[t]+2(%%ebp,%%edi)\n\t"
      "movb %%ah, %c[t]+9(%%ebp,%%edi)\n\t"
      "movl %%ebx, %c[t](%%ebp,%%edi)\n\t"
      "movb %%ch, %c[t]+7(%%ebp,%%edi)\n\t"
      "addl .Lshort_row%=, %%esi\n\t"
      "addw .Lshort_shade%=, %%ax\n\t"
      "addl .Llong_row%=, %%ebx\n\t"
      "addw .Llong_shade%=, %%cx\n\t"
      "addl $12, %%edi\n\t"
      "jnz 8b\n\t"
      ".endm\n\t"

      "pushl %%ebp\n\t"
      // The sort has used the crossings' bytes: the shades' low bytes empty
      // again.
      "movw $%c[t], %%di\n\t"
      "movw $%c[t_size] / 4, %%cx\n\t"
      "xorl %%eax, %%eax\n\t"
      // ES = DS, DF = 0
      "rep stosl\n\t"
      "movw %[draw_page], %%ax\n\t"
      "addw $0x8000 - %c[rows] * %c[row_bytes], %%ax\n\t"
      "movw %%ax, .Lpage%=\n\t"
      // The fill starts each frame with plane 0 selected.
      "movw %[map_mask], %%ax\n\t"
      "movw %%ax, .Lmask%=\n\t"
      "movw %[sequencer], %%dx\n\t"
      "outw %%ax, %%dx\n\t"
      "movw $0, .Lplane%=\n\t"
      "movzwl %[face_count], %%eax\n\t"
      "leal %c[faces]-8(,%%eax,8), %%eax\n\t"
      "movl %%eax, .Lface%=\n"

      ".Lnext_face%=:\n\t"
      "movl .Lface%=, %%ebx\n\t"
      "movzwl 2(%%ebx), %%esi\n\t"
      "shll $4, %%esi\n\t"
      "movzwl 4(%%ebx), %%edi\n\t"
      "shll $4, %%edi\n\t"
      "movzwl 6(%%ebx), %%ebx\n\t"
      "shll $4, %%ebx\n\t"
      // Facing when a, b, c run clockwise: (ya - yb)(xc - xb) above
      // (xa - xb)(yc - yb), the differences in 16 bits and the products in
      // 32, compared as the 32-bit difference's sign (it cannot overflow).
      "movw %c[v](%%esi), %%ax\n\t"
      "subw %c[v](%%edi), %%ax\n\t"
      "movw %c[v]+2(%%ebx), %%cx\n\t"
      "subw %c[v]+2(%%edi), %%cx\n\t"
      "imulw %%cx\n\t"
      "movw %%ax, %%cx\n\t"
      "movw %%dx, %%bp\n\t"
      "movw %c[v]+2(%%esi), %%ax\n\t"
      "subw %c[v]+2(%%edi), %%ax\n\t"
      "movw %c[v](%%ebx), %%dx\n\t"
      "subw %c[v](%%edi), %%dx\n\t"
      "imulw %%dx\n\t"
      "subw %%cx, %%ax\n\t"
      "sbbw %%bp, %%dx\n\t"
      "jge .Lface_done%=\n\t"
      // The corners by column, their columns in AX, CX, DX.
      "movw %c[v]+2(%%esi), %%ax\n\t"
      "movw %c[v]+2(%%edi), %%cx\n\t"
      "movw %c[v]+2(%%ebx), %%dx\n\t"
      "cmpw %%cx, %%ax\n\t"
      "jle 1f\n\t"
      "xchgl %%esi, %%edi\n\t"
      "xchgw %%ax, %%cx\n"
      "1:\n\t"
      "cmpw %%dx, %%cx\n\t"
      "jle 1f\n\t"
      "xchgl %%edi, %%ebx\n\t"
      "xchgw %%cx, %%dx\n\t"
      "cmpw %%cx, %%ax\n\t"
      "jle 1f\n\t"
      "xchgl %%esi, %%edi\n\t"
      "xchgw %%ax, %%cx\n"
      "1:\n\t"
      "movl %%edi, .Lmiddle%=\n\t"
      "movl %%ebx, .Lright%=\n\t"
      // The columns clamped to the screen: nothing to do for a face whose
      // outer corners both lie on it.
      "cmpw %[columns], %%ax\n\t"
      "ja 7f\n\t"
      "cmpw %[columns], %%dx\n\t"
      "jbe 3f\n"
      "7:\n\t"
      ".irp r, ax, cx, dx\n\t"
      "testw %%\\r, %%\\r\n\t"
      "jns 1f\n\t"
      "xorw %%\\r, %%\\r\n"
      "1:\n\t"
      "cmpw %[columns], %%\\r\n\t"
      "jle 1f\n\t"
      "movw %[columns], %%\\r\n"
      "1:\n\t"
      ".endr\n"
      "3:\n\t"
      "cmpw %%ax, %%dx\n\t"
      "jle .Lface_done%=\n\t"
      "movw %%ax, .Lstart%=\n\t"
      "movw %%cx, .Lmid%=\n\t"
      "movw %%dx, .Lstop%=\n\t"
      "movw $.Lclamped%=, .Lclamp%=\n\t"
      "cmpw %[rows], %c[v](%%esi)\n\t"
      "ja 1f\n\t"
      "cmpw %[rows], %c[v](%%edi)\n\t"
      "ja 1f\n\t"
      "cmpw %[rows], %c[v](%%ebx)\n\t"
      "ja 1f\n\t"
      "movw $.Lunclamped%=, .Lclamp%=\n"
      "1:\n\t"
      // The long edge left-right over [start, stop), the short ones
      // left-middle over [start, mid) and middle-right over [mid, stop), in
      // two passes. Each edge's steps are 32-bit signed divisions by its
      // 16-bit width; the sums start at its left corner, advanced over
      // columns left of the screen by one multiplication, wrapping as the
      // steps would.
      "movswl .Lmid%=, %%eax\n\t"
      "leal (%%eax,%%eax,2), %%eax\n\t"
      "shll $2, %%eax\n\t"
      "movl %%eax, .Lmid_at%=\n\t"
      "movswl .Lstop%=, %%eax\n\t"
      "leal (%%eax,%%eax,2), %%eax\n\t"
      "shll $2, %%eax\n\t"
      "movl %%eax, .Lend%=\n\t"
      "STEPS%= esi, ebx, .Llong_row%=, .Llong_shade%=\n\t"
      "movw .Lmid%=, %%ax\n\t"
      "cmpw .Lstart%=, %%ax\n\t"
      "jle 1f\n\t"
      "STEPS%= esi, edi, .Lshort_row%=, .Lshort_shade%=\n"
      "1:\n\t"
      "movw %c[v](%%esi), %%bx\n\t"
      "shll $16, %%ebx\n\t"
      "movb %c[v]+12(%%esi), %%ch\n\t"
      "movb $0, %%cl\n\t"
      "movw %%cx, %%ax\n\t"
      "movswl %c[v]+2(%%esi), %%edx\n\t"
      "movl %%ebx, %%esi\n\t"
      "testl %%edx, %%edx\n\t"
      "jns 1f\n\t"
      "negl %%edx\n\t"
      "movl %%edx, %%ebp\n\t"
      "imull .Llong_row%=, %%ebp\n\t"
      "addl %%ebp, %%ebx\n\t"
      "movl %%edx, %%ebp\n\t"
      "imull .Lshort_row%=, %%ebp\n\t"
      "addl %%ebp, %%esi\n\t"
      "movw %%dx, %%bp\n\t"
      "imulw .Llong_shade%=, %%bp\n\t"
      "addw %%bp, %%cx\n\t"
      "imulw .Lshort_shade%=, %%dx\n\t"
      "addw %%dx, %%ax\n"
      "1:\n\t"
      "movw .Lmid%=, %%dx\n\t"
      "cmpw .Lstart%=, %%dx\n\t"
      "jle 1f\n\t"
      "movl .Lmid_at%=, %%ebp\n\t"
      "movswl .Lstart%=, %%edi\n\t"
      "leal (%%edi,%%edi,2), %%edi\n\t"
      "shll $2, %%edi\n\t"
      "subl %%ebp, %%edi\n\t"
      "CROSS%=\n"
      "1:\n\t"
      "movw .Lstop%=, %%dx\n\t"
      "cmpw .Lmid%=, %%dx\n\t"
      "jle 1f\n\t"
      "movl .Lmiddle%=, %%esi\n\t"
      "movl .Lright%=, %%edi\n\t"
      "STEPS%= esi, edi, .Lshort_row%=, .Lshort_shade%=\n\t"
      "movw %c[v](%%esi), %%dx\n\t"
      "shll $16, %%edx\n\t"
      "movb %c[v]+12(%%esi), %%ah\n\t"
      "movb $0, %%al\n\t"
      "movswl %c[v]+2(%%esi), %%ebp\n\t"
      "testl %%ebp, %%ebp\n\t"
      "jns 2f\n\t"
      "negl %%ebp\n\t"
      "movl %%ebp, %%edi\n\t"
      "imull .Lshort_row%=, %%edi\n\t"
      "addl %%edi, %%edx\n\t"
      "imulw .Lshort_shade%=, %%bp\n\t"
      "addw %%bp, %%ax\n"
      "2:\n\t"
      "movl %%edx, %%esi\n\t"
      "movl .Lend%=, %%ebp\n\t"
      "movl .Lmid_at%=, %%edi\n\t"
      "subl %%ebp, %%edi\n\t"
      "CROSS%=\n"
      "1:\n\t"

      // The planes: up to four, from the one selected last if the face has
      // a column in it, from the face's first column otherwise.
      "movw .Lstop%=, %%cx\n\t"
      "subw .Lstart%=, %%cx\n\t"
      "cmpw $4, %%cx\n\t"
      "jbe 1f\n\t"
      "movw $4, %%cx\n"
      "1:\n\t"
      "movw %%cx, .Lplanes%=\n\t"
      "addw .Lstart%=, %%cx\n\t"
      "movw %%cx, .Lplanes_end%=\n\t"
      "movw .Lplane%=, %%si\n\t"
      "subw .Lstart%=, %%si\n\t"
      "andw $3, %%si\n\t"
      "addw .Lstart%=, %%si\n\t"
      "movzwl %%si, %%esi\n\t"
      "cmpw %%cx, %%si\n\t"
      "jb .Lplane_selected%=\n\t"
      "movzwl .Lstart%=, %%esi\n"
      ".Lselect%=:\n\t"
      "movw %%si, %%cx\n\t"
      "andb $3, %%cl\n\t"
      "movw %[map_mask], %%ax\n\t"
      "shlb %%cl, %%ah\n\t"
      "movw %%ax, .Lmask%=\n"
      ".Lwrite_mask%=:\n\t"
      "movw .Lmask%=, %%ax\n\t"
      "movw %[sequencer], %%dx\n\t"
      "outw %%ax, %%dx\n"
      ".Lplane_selected%=:\n\t"
      "movw %%si, .Lplane%=\n\t"
      "movw %%si, %%bp\n\t"
      "shrw $2, %%bp\n\t"
      "addw .Lpage%=, %%bp\n\t"
      "leal (%%esi,%%esi,2), %%esi\n\t"
      "shll $2, %%esi\n"

      // A column: EAX the top row, EBX the bottom one, CX and DX their
      // shades in 8.8.
      ".Lcolumn%=:\n\t"
      "movswl %c[t]+2(%%esi), %%eax\n\t"
      "movswl %c[t]+4(%%esi), %%ebx\n\t"
      "movw %c[t]+6(%%esi), %%cx\n\t"
      "movw %c[t]+8(%%esi), %%dx\n\t"
      "cmpw %%ax, %%bx\n\t"
      "jg 1f\n\t"
      "xchgl %%eax, %%ebx\n\t"
      "xchgw %%cx, %%dx\n"
      "1:\n\t"
      "jmpw *.Lclamp%=\n"
      ".Lclamped%=:\n\t"
      "testw %%ax, %%ax\n\t"
      "jns 1f\n\t"
      "xorl %%eax, %%eax\n"
      "1:\n\t"
      "cmpw %[rows], %%bx\n\t"
      "jle .Lunclamped%=\n\t"
      "movw %[rows], %%bx\n"
      ".Lunclamped%=:\n\t"
      "imulw %[row_bytes], %%bx, %%di\n\t"
      "subw %%ax, %%bx\n\t"
      "jle .Lrun_end%=\n\t"
      "movw %%dx, %%ax\n\t"  // the step: (int8) difference * 256 / h
      "subw %%cx, %%ax\n\t"
      "cwtd\n\t"
      "idivw %%bx\n\t"
      "jmpw *.Lheights%=-2(%%ebx,%%ebx)\n\t"
      ".set .Lrow, 0\n\t"
      ".rept %c[rows]\n\t"
      "addw %%ax, %%cx\n\t"
      // FS = A000h
      "movb %%ch, %%fs:(.Lrow * %c[row_bytes] - 0x8000)(%%bp,%%di)\n\t"
      ".set .Lrow, .Lrow + 1\n\t"
      ".endr\n"
      ".Lrun_end%=:\n\t"
      "addl $48, %%esi\n\t"
      "incw %%bp\n\t"
      "cmpl .Lend%=, %%esi\n\t"
      "jb .Lcolumn%=\n\t"

      // The next plane: the next column, or the face's first after its
      // last; the mask rotates with it unless the face is narrower than
      // four columns.
      "decw .Lplanes%=\n\t"
      "jz .Lface_done%=\n\t"
      "movzwl .Lplane%=, %%esi\n\t"
      "incw %%si\n\t"
      "rolb $1, .Lmask%=+1\n\t"
      "cmpw .Lplanes_end%=, %%si\n\t"
      "jb .Lwrite_mask%=\n\t"
      "movzwl .Lstart%=, %%esi\n\t"
      "movw .Lstop%=, %%ax\n\t"
      "subw %%si, %%ax\n\t"
      "cmpw $4, %%ax\n\t"
      "jge .Lwrite_mask%=\n\t"
      "jmp .Lselect%=\n"

      ".Lface_done%=:\n\t"
      "subl $8, .Lface%=\n\t"
      "cmpl $%c[faces], .Lface%=\n\t"
      "jae .Lnext_face%=\n\t"
      "popl %%ebp\n\t"
      ".purgem STEPS%=\n\t"
      ".purgem CROSS%="
      :
      : [face_count] "m"(FaceCount), [draw_page] "m"(DrawPage), [faces] "i"(Faces),
        [v] "i"(ViewVertices), [t] "i"(Scratch.Columns), [t_size] "i"(sizeof(Scratch.Columns)),
        [sequencer] "i"(pc::SEQUENCER_INDEX),
        [map_mask] "i"(pc::IndexedWrite(pc::SEQ_MAP_MASK, 0x11)), [rows] "i"(SCREEN_ROWS),
        [columns] "i"(SCREEN_COLUMNS), [row_bytes] "i"(BYTES_PER_ROW)
      : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}
