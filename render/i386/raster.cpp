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

// The assembly addresses the crossings and the batch's faces by these
// offsets too.
static_assert(offsetof(Crossings, TopRow) == 2 && offsetof(Crossings, BottomRow) == 4 &&
                  offsetof(Crossings, TopShade) == 6 && offsetof(Crossings, BottomShade) == 8 &&
                  sizeof(Crossings) == 10,
              "crossing layout");
static_assert(offsetof(BatchFace, FirstPlane) == 0 && offsetof(BatchFace, ColumnsPlus3) == 2 &&
                  offsetof(BatchFace, Begin) == 4 && offsetof(BatchFace, FirstByte) == 6 &&
                  sizeof(BatchFace) == 8,
              "batch face layout");
static_assert(sizeof(Scratch.Fill.Columns) % 4 == 0, "the crossings emptied in double words");

}  // namespace

FrameScratch Scratch;

// Farthest first, as the reference. For each face facing the viewer:
//
// - its corners ordered by column, so that every column of its range is
//   crossed by the long edge and by one of the two short ones: no slot needs
//   emptying or testing. An edge's crossings depend only on its ends, left
//   one first, and the fill takes the upper crossing as the top, so the
//   pixels are the reference's.
// - each edge's row step a 32-bit signed division by its 16-bit width, its
//   shade step a 16-bit one, its sums started at its left corner and
//   advanced over columns left of the screen by one multiplication; the long
//   edge stepped together with the short one of each of two passes, the row
//   in 16.16 and the shade in 8.8, wrapping as the reference's sums.
// - the crossings stored top first. The long and the short row sums of a
//   pass differ by a linear function of the column, so the sign of that
//   difference at the pass's first and last columns says which edge is
//   above in all of them; the first pass starts both at the left corner, so
//   there the steps alone say it. Only a pass whose ends disagree (a sliver
//   whose edges cross by rounding) compares them column by column. A face
//   reaching above or below the screen has its rows clamped after both
//   passes, so the fill never clamps.
// - the crossings of consecutive faces gathered in a batch, and the batch
//   filled plane by plane, face after face in each plane: every pixel lies
//   in one plane, so the faces still write each pixel in their own order,
//   and one map-mask write serves a plane of the whole batch. A batch starts
//   on the plane the last one left selected.
// - a span of h pixels is a jump, through a table by h, into a run of
//   unrolled steps and stores, one per screen row and each a fixed 7 bytes,
//   h steps before its end: the store of step k addresses row k's byte less
//   8000h from BP + DI, BP the column's byte in the page plus 8000h less
//   the run's length, DI the span's bottom row's offset, so that the first
//   step taken stores the top row. The bias makes every displacement need
//   16 bits, which keeps the steps uniform; addresses wrap within the
//   segment.
//
// Segments, as startup.S and the interrupt stubs set them: ES = DS and
// DF = 0 for the STOSD that empties the crossings, SS = DS for the crossings
// addressed through EBP, FS = A000h for the stores to video memory. The
// 32-bit addresses stay inside what they name: a corner's offset is its
// index, below the loader's vertex count, times 16; a crossing's lies in the
// batch's table, Scratch.Fill, which the sort's bytes hold (scratch.h); the
// heights table takes h, 1 to 200.
void DrawFaces() {
  static_assert(sizeof(ViewVertices) == (ARRAY_MAXCOORDS + 1) * 16, "16 bytes a vertex");
  if (FaceCount == 0) return;
  asm volatile(
      ".pushsection .bss\n\t"
      ".balign 4\n"
      ".Lface%=: .skip 4\n"  // the face record, as an offset into Faces
      ".Lleft%=: .skip 4\n"  // the corners, as offsets into ViewVertices
      ".Lmiddle%=: .skip 4\n"
      ".Lright%=: .skip 4\n"
      ".Llong_row%=: .skip 4\n"  // the edges' steps
      ".Lshort_row%=: .skip 4\n"
      ".Llong_shade%=: .skip 2\n"
      ".Lshort_shade%=: .skip 2\n"
      ".Lbegin%=: .skip 4\n"  // the face's first, middle and end crossings, as offsets
      ".Lmid_at%=: .skip 4\n"
      ".Lend%=: .skip 4\n"
      ".Lstart%=: .skip 2\n"  // the face's columns, clamped to the screen
      ".Lmid%=: .skip 2\n"
      ".Lstop%=: .skip 2\n"
      ".Lclamp%=: .skip 2\n"      // non-zero when the face's rows need clamps
      ".Lused%=: .skip 2\n"       // crossings taken in the batch
      ".Lrec_top%=: .skip 2\n"    // the batch's next free face
      ".Lrec%=: .skip 2\n"        // the batch's face being filled
      ".Lplanes%=: .skip 2\n"     // planes left to fill
      ".Lplane%=: .skip 2\n"      // the plane selected
      ".Lmask%=: .skip 2\n"       // its map-mask write: index and mask
      ".Lpage%=: .skip 2\n"       // the draw page plus the run's bias
      ".Lflush_ret%=: .skip 2\n"  // where the batch's fill returns to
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
      "movzwl %c[v]+2(%%\\rgt), %%ebp\n\t"
      "subw %c[v]+2(%%\\lft), %%bp\n\t"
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
      // One column's crossings at EBP + EDI: the rows stored whole, the
      // bottom one first, so that the top one's fraction lands on the
      // bottom's.
      ".macro STORE%= top, top_shade, bottom, bottom_shade\n\t"
      "movl %%\\bottom, %c[t]+2(%%ebp,%%edi)\n\t"
      "movb %%\\bottom_shade, %c[t]+9(%%ebp,%%edi)\n\t"
      "movl %%\\top, %c[t](%%ebp,%%edi)\n\t"
      "movb %%\\top_shade, %c[t]+7(%%ebp,%%edi)\n\t"
      ".endm\n\t"
      // The next column's sums: the short edge's row (ESI) and shade (AX),
      // the long edge's (EBX, CX); EDI counts up to zero.
      ".macro STEP%=\n\t"
      "addl .Lshort_row%=, %%esi\n\t"
      "addw .Lshort_shade%=, %%ax\n\t"
      "addl .Llong_row%=, %%ebx\n\t"
      "addw .Llong_shade%=, %%cx\n\t"
      "addl $10, %%edi\n\t"
      ".endm\n\t"
      // The crossings of the columns from EBP + EDI up to EBP, one edge
      // always above the other.
      ".macro CROSS%= top, top_shade, bottom, bottom_shade\n"
      "8:\n\t"
      "STORE%= \\top, \\top_shade, \\bottom, \\bottom_shade\n\t"
      "STEP%=\n\t"
      "jnz 8b\n\t"
      ".endm\n\t"

      "pushl %%ebp\n\t"
      // The sort has used the crossings' bytes: the shades' low bytes empty
      // again.
      "movw $%c[t], %%di\n\t"
      "movw $%c[t_size] / 4, %%cx\n\t"
      "xorl %%eax, %%eax\n\t"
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
      "movw $0, .Lused%=\n\t"
      "movw $%c[recs], .Lrec_top%=\n\t"
      // The crossings' offsets are stored in 16 bits and read in 32.
      "movl $0, .Lbegin%=\n\t"
      "movl $0, .Lmid_at%=\n\t"
      "movl $0, .Lend%=\n\t"
      "movzwl %[face_count], %%eax\n\t"
      "leal -8(,%%eax,8), %%eax\n\t"
      "movl %%eax, .Lface%=\n"

      ".Lnext_face%=:\n\t"
      "movl .Lface%=, %%ebx\n\t"
      "movzwl %c[faces]+2(%%ebx), %%esi\n\t"
      "shll $4, %%esi\n\t"
      "movzwl %c[faces]+4(%%ebx), %%edi\n\t"
      "shll $4, %%edi\n\t"
      "movzwl %c[faces]+6(%%ebx), %%ebx\n\t"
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
      // A face whose three corners all lie between the top and bottom rows
      // has every crossing between them too.
      "movw $0, .Lclamp%=\n\t"
      "cmpw %[rows], %c[v](%%esi)\n\t"
      "ja 1f\n\t"
      "cmpw %[rows], %c[v](%%edi)\n\t"
      "ja 1f\n\t"
      "cmpw %[rows], %c[v](%%ebx)\n\t"
      "jbe 2f\n"
      "1:\n\t"
      "movw $1, .Lclamp%=\n"
      "2:\n\t"
      // Room in the batch for the face's crossings and its record, or the
      // batch filled first.
      "movw %%dx, %%bp\n\t"
      "subw %%ax, %%bp\n\t"
      "imulw $10, %%bp, %%bp\n\t"
      "addw .Lused%=, %%bp\n\t"
      "cmpw $%c[batch_columns] * 10, %%bp\n\t"
      "ja 1f\n\t"
      "cmpw $%c[recs_end], .Lrec_top%=\n\t"
      "jb 2f\n"
      "1:\n\t"
      "movl %%esi, .Lleft%=\n\t"
      "movw $.Lresume%=, .Lflush_ret%=\n\t"
      "jmp .Lflush%=\n"
      ".Lresume%=:\n\t"
      "movl .Lleft%=, %%esi\n\t"
      "movl .Lmiddle%=, %%edi\n\t"
      "movl .Lright%=, %%ebx\n\t"
      "movw .Lstart%=, %%ax\n\t"
      "movw .Lmid%=, %%cx\n\t"
      "movw .Lstop%=, %%dx\n\t"
      "movw %%dx, %%bp\n\t"
      "subw %%ax, %%bp\n\t"
      "imulw $10, %%bp, %%bp\n"
      "2:\n\t"
      // The face's record: its crossings from the batch's first free one;
      // AX, CX, DX still the start, middle and stop columns.
      "movw %%bp, .Lend%=\n\t"
      "xchgw %%bp, .Lused%=\n\t"
      "movw %%bp, .Lbegin%=\n\t"
      "subw %%ax, %%cx\n\t"
      "imulw $10, %%cx, %%cx\n\t"
      "addw %%bp, %%cx\n\t"
      "movw %%cx, .Lmid_at%=\n\t"
      "subw %%ax, %%dx\n\t"
      "addw $3, %%dx\n\t"
      "movzwl .Lrec_top%=, %%ecx\n\t"
      "addw $8, .Lrec_top%=\n\t"
      "movw %%bp, 4(%%ecx)\n\t"
      "movw %%dx, 2(%%ecx)\n\t"
      "movw %%ax, %%dx\n\t"
      "shrw $2, %%ax\n\t"
      "addw .Lpage%=, %%ax\n\t"
      "movw %%ax, 6(%%ecx)\n\t"
      "andw $3, %%dx\n\t"
      "movw %%dx, (%%ecx)\n\t"
      // The long edge left-right over [start, stop), the short ones
      // left-middle over [start, mid) and middle-right over [mid, stop), in
      // two passes. Each edge's steps are 32-bit signed divisions by its
      // 16-bit width; the sums start at its left corner, advanced over
      // columns left of the screen by one multiplication, wrapping as the
      // steps would.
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
      // The first pass: both rows start at the left corner, so the edge
      // with the greater step is below in every column.
      "movw .Lmid%=, %%dx\n\t"
      "cmpw .Lstart%=, %%dx\n\t"
      "jle 1f\n\t"
      "movl .Lmid_at%=, %%ebp\n\t"
      "movl .Lbegin%=, %%edi\n\t"
      "subl %%ebp, %%edi\n\t"
      "movl .Lshort_row%=, %%edx\n\t"
      "cmpl .Llong_row%=, %%edx\n\t"
      "jg 2f\n\t"
      "CROSS%= esi, ah, ebx, ch\n\t"
      "jmp 1f\n"
      "2:\n\t"
      "CROSS%= ebx, ch, esi, ah\n"
      "1:\n\t"
      "movw .Lstop%=, %%dx\n\t"
      "cmpw .Lmid%=, %%dx\n\t"
      "jle .Lcrossed%=\n\t"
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
      // The second pass: the short row less the long one at its first
      // column (EDX) and at its last (EDI), the steps' difference times the
      // columns between added. Within the loader's bound on coordinates the
      // rows lie within a few thousand of the screen, so neither overflows.
      "subl %%ebx, %%edx\n\t"
      "movl .Lshort_row%=, %%edi\n\t"
      "subl .Llong_row%=, %%edi\n\t"
      "movswl .Lstop%=, %%ebp\n\t"
      "subw .Lmid%=, %%bp\n\t"
      "decl %%ebp\n\t"
      "imull %%ebp, %%edi\n\t"
      "addl %%edx, %%edi\n\t"
      "movl .Lend%=, %%ebp\n\t"
      "xorl %%edx, %%edi\n\t"
      "js .Lmixed%=\n\t"
      "movl .Lmid_at%=, %%edi\n\t"
      "subl %%ebp, %%edi\n\t"
      "testl %%edx, %%edx\n\t"
      "jns 2f\n\t"
      "CROSS%= esi, ah, ebx, ch\n\t"
      "jmp .Lcrossed%=\n"
      "2:\n\t"
      "CROSS%= ebx, ch, esi, ah\n\t"
      "jmp .Lcrossed%=\n"
      ".Lmixed%=:\n\t"
      "movl .Lmid_at%=, %%edi\n\t"
      "subl %%ebp, %%edi\n"
      "8:\n\t"
      "cmpl %%ebx, %%esi\n\t"
      "jl 2f\n\t"
      "STORE%= ebx, ch, esi, ah\n\t"
      "jmp 3f\n"
      "2:\n\t"
      "STORE%= esi, ah, ebx, ch\n"
      "3:\n\t"
      "STEP%=\n\t"
      "jnz 8b\n"
      ".Lcrossed%=:\n\t"
      // Rows above or below the screen clamped, as the fill would: a span
      // wholly off the screen comes out with no height.
      "cmpw $0, .Lclamp%=\n\t"
      "je .Lface_done%=\n\t"
      "movw .Lbegin%=, %%si\n"
      "1:\n\t"
      "cmpw $0, %c[t]+2(%%si)\n\t"
      "jge 2f\n\t"
      "movw $0, %c[t]+2(%%si)\n"
      "2:\n\t"
      "cmpw %[rows], %c[t]+4(%%si)\n\t"
      "jle 2f\n\t"
      "movw %[rows], %c[t]+4(%%si)\n"
      "2:\n\t"
      "addw $10, %%si\n\t"
      "cmpw .Lend%=, %%si\n\t"
      "jb 1b\n"

      ".Lface_done%=:\n\t"
      "subl $8, .Lface%=\n\t"
      "jnc .Lnext_face%=\n\t"
      "cmpw $%c[recs], .Lrec_top%=\n\t"
      "je .Ldone%=\n\t"
      "movw $.Ldone%=, .Lflush_ret%=\n\t"
      "jmp .Lflush%=\n"

      // The batch filled: up to four planes, from the one selected last,
      // and in each the batch's faces in order.
      ".Lflush%=:\n\t"
      "xorl %%ebx, %%ebx\n\t"
      "movw $4, .Lplanes%=\n\t"
      "jmp .Lplane_go%=\n"
      ".Lplane_next%=:\n\t"
      "decw .Lplanes%=\n\t"
      "jz .Lflushed%=\n\t"
      "rolb $1, .Lmask%=+1\n\t"
      "movw .Lplane%=, %%ax\n\t"
      "incw %%ax\n\t"
      "andw $3, %%ax\n\t"
      "movw %%ax, .Lplane%=\n\t"
      "movw .Lmask%=, %%ax\n\t"
      "movw %[sequencer], %%dx\n\t"
      "outw %%ax, %%dx\n"
      ".Lplane_go%=:\n\t"
      "movw $%c[recs], %%bx\n\t"
      "jmp .Lface_plane%=\n\t"
      ".set .Lrow, 0\n\t"
      ".rept %c[rows]\n\t"
      "addw %%ax, %%dx\n\t"
      "movb %%dh, %%fs:(.Lrow * %c[row_bytes] - 0x8000)(%%bp,%%di)\n\t"
      ".set .Lrow, .Lrow + 1\n\t"
      ".endr\n"
      ".Lrun_end%=:\n\t"
      "addw $40, %%si\n\t"
      "incw %%bp\n\t"
      "loop .Lcolumn%=\n\t"
      "movw .Lrec%=, %%bx\n\t"
      "addw $8, %%bx\n"
      ".Lface_plane_next%=:\n\t"
      "cmpw .Lrec_top%=, %%bx\n\t"
      "jae .Lplane_next%=\n"
      // A face's columns in the plane: CX of them, from its first one
      // there, every fourth.
      ".Lface_plane%=:\n\t"
      "movw %%bx, .Lrec%=\n\t"
      "movw .Lplane%=, %%si\n\t"
      "subw (%%bx), %%si\n\t"
      "movw 6(%%bx), %%bp\n\t"
      "adcw $0, %%bp\n\t"  // the plane left of the first column's: a byte on
      "andw $3, %%si\n\t"
      "movw 2(%%bx), %%cx\n\t"
      "subw %%si, %%cx\n\t"
      "shrw $2, %%cx\n\t"
      "jz .Lno_columns%=\n\t"
      "imulw $10, %%si, %%si\n\t"
      "addw 4(%%bx), %%si\n"
      // A column: BX its height, DI its bottom row's offset, DX the top's
      // shade in 8.8. Its place after the run keeps it within the loop's
      // reach.
      ".Lcolumn%=:\n\t"
      "movw %c[t]+4(%%si), %%bx\n\t"
      "subw %c[t]+2(%%si), %%bx\n\t"
      "jle .Lrun_end%=\n\t"
      "imulw %[row_bytes], %c[t]+4(%%si), %%di\n\t"
      "movw %c[t]+8(%%si), %%ax\n\t"  // the step: (int8) difference * 256 / h
      "subw %c[t]+6(%%si), %%ax\n\t"
      "cwtd\n\t"
      "idivw %%bx\n\t"
      "movw %c[t]+6(%%si), %%dx\n\t"
      "jmpw *.Lheights%=-2(%%ebx,%%ebx)\n"
      ".Lno_columns%=:\n\t"
      "addw $8, %%bx\n\t"
      "jmp .Lface_plane_next%=\n"
      ".Lflushed%=:\n\t"
      "movw $%c[recs], .Lrec_top%=\n\t"
      "movw $0, .Lused%=\n\t"
      "jmpw *.Lflush_ret%=\n"

      ".Ldone%=:\n\t"
      "popl %%ebp\n\t"
      ".purgem STEPS%=\n\t"
      ".purgem STORE%=\n\t"
      ".purgem STEP%=\n\t"
      ".purgem CROSS%="
      :
      : [face_count] "m"(FaceCount), [draw_page] "m"(DrawPage), [faces] "i"(Faces),
        [v] "i"(ViewVertices), [t] "i"(Scratch.Fill.Columns),
        [t_size] "i"(sizeof(Scratch.Fill.Columns)), [recs] "i"(Scratch.Fill.Faces),
        [recs_end] "i"(Scratch.Fill.Faces + BATCH_FACES), [batch_columns] "i"(BATCH_COLUMNS),
        [sequencer] "i"(pc::SEQUENCER_INDEX),
        [map_mask] "i"(pc::IndexedWrite(pc::SEQ_MAP_MASK, 0x11)), [rows] "i"(pc::SCREEN_HEIGHT),
        [columns] "i"(pc::SCREEN_WIDTH), [row_bytes] "i"(BYTES_PER_ROW)
      : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}
