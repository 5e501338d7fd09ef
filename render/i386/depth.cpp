// Face depth ordering for the DOS build, in 386 assembly in place of
// render/depth.cpp: the depth keys, in one loop with the vertices' normal
// sums, which need the same corners, and the face sort. The same halvings,
// wraps and order of records as the portable form.
#include "render/depth.h"

#include <stddef.h>
#include <stdint.h>

#include "driver/scene.h"
#include "render/i386/scratch.h"

static_assert(sizeof(FaceRecord) == 8 && offsetof(FaceRecord, DepthKey) == 0 &&
                  offsetof(FaceRecord, Vertex1) == 2 && offsetof(FaceRecord, Vertex3) == 6 &&
                  sizeof(ViewVertex) == 16 && offsetof(ViewVertex, ViewZ) == 4 &&
                  offsetof(ViewVertex, NormalY) == 6 && offsetof(ViewVertex, NormalZ) == 10,
              "face and vertex layouts");

// One assembly loop over the faces, last to first, computes both the depth
// keys and the normal sums. The sums wrap in 16 bits, so the order of the
// faces does not change them, and they need not wait for the sort.
//
// Registers: ECX counts the faces and, scaled by 8, addresses the record.
// A corner is addressed by its index times 16 in a 16-bit register: c in
// DI, a and b both in ESI, a in SI and b in the upper half (a rotation by
// 16 swaps them).
//
// The normal: with the corners as (ScreenY, ScreenX, ViewZ), the portable
// form takes (b - a) x (c - a). In wrapping arithmetic that equals
// (a - c) x (b - c), which needs only differences from c:
// - u = a - c in three words on the stack: each of a's words pushed, then
//   c's subtracted in place;
// - w = c - b in AX, DX, BX;
// - the normal is w x u, which is u x (b - c).
// Only the low words of the products reach the sums.
//
// Segments: DS, and SS for the stack words, which are pushed and read
// through ESP alike. The one 32-bit address, a face record by ECX scaled by
// 8, stays inside Faces: ECX runs from FaceCount down to 1. Corners are
// 16-bit offsets, each below (ARRAY_MAXCOORDS + 1) * 16.
void ComputeFaceDepths() {
  static_assert(sizeof(ViewVertices) < 65536, "a corner's offset fits 16 bits");
  uint32_t faces = FaceCount;
  if (faces == 0) return;
  asm volatile(
      "pushl %%ebp\n"  // a scratch register here, kept for a build with a frame pointer
      "0:\n\t"
      "movl %c[faces]-6(,%%ecx,8), %%esi\n\t"  // SI a, top of ESI b
      "shll $4, %%esi\n\t"
      "movw %c[faces]-2(,%%ecx,8), %%di\n\t"  // DI c
      "shlw $4, %%di\n\t"
      "movw %c[vv]+4(%%si), %%bp\n\t"  // the key: (a + b) / 2 + c, halved, in BP
      "pushw %c[vv](%%si)\n\t"         // a's y, z, x: u0 at 4(%esp), u2 at 2, u1 at 0
      "pushw %c[vv]+4(%%si)\n\t"
      "pushw %c[vv]+2(%%si)\n\t"
      "rorl $16, %%esi\n\t"  // SI b
      "addw %c[vv]+4(%%si), %%bp\n\t"
      "sarw $1, %%bp\n\t"
      "addw %c[vv]+4(%%di), %%bp\n\t"
      "sarw $1, %%bp\n\t"
      "movw %%bp, %c[faces]-8(,%%ecx,8)\n\t"
      "movw %c[vv](%%di), %%ax\n\t"
      "subw %%ax, 4(%%esp)\n\t"
      "subw %c[vv](%%si), %%ax\n\t"
      "movw %c[vv]+2(%%di), %%dx\n\t"
      "subw %%dx, (%%esp)\n\t"
      "subw %c[vv]+2(%%si), %%dx\n\t"
      "movw %c[vv]+4(%%di), %%bx\n\t"
      "subw %%bx, 2(%%esp)\n\t"
      "subw %c[vv]+4(%%si), %%bx\n\t"
      "pushw %%bx\n\t"            // w2 at 0, u1 at 2, u2 at 4, u0 at 6
      "imulw 6(%%esp), %%bx\n\t"  // x = w2 u0 - w0 u2, in BX
      "movw %%ax, %%bp\n\t"
      "imulw 4(%%esp), %%bp\n\t"
      "subw %%bp, %%bx\n\t"
      "movw %%dx, %%bp\n\t"  // z = w0 u1 - w1 u0, in AX
      "imulw 6(%%esp), %%bp\n\t"
      "imulw 2(%%esp), %%ax\n\t"
      "subw %%bp, %%ax\n\t"
      "imulw 4(%%esp), %%dx\n\t"  // y = w1 u2 - w2 u1, in DX
      "popw %%bp\n\t"
      "imulw (%%esp), %%bp\n\t"
      "subw %%bp, %%dx\n\t"
      "addl $6, %%esp\n\t"
      "addw %%dx, %c[vv]+6(%%si)\n\t"
      "addw %%bx, %c[vv]+8(%%si)\n\t"
      "addw %%ax, %c[vv]+10(%%si)\n\t"
      "addw %%dx, %c[vv]+6(%%di)\n\t"
      "addw %%bx, %c[vv]+8(%%di)\n\t"
      "addw %%ax, %c[vv]+10(%%di)\n\t"
      "rorl $16, %%esi\n\t"  // SI a
      "addw %%dx, %c[vv]+6(%%si)\n\t"
      "addw %%bx, %c[vv]+8(%%si)\n\t"
      "addw %%ax, %c[vv]+10(%%si)\n\t"
      "decl %%ecx\n\t"  // the body is too long for LOOP's reach
      "jnz 0b\n\t"
      "popl %%ebp"
      : "+c"(faces)
      : [faces] "i"(Faces), [vv] "i"(ViewVertices)
      : "eax", "ebx", "edx", "esi", "edi", "memory", "cc");
}

// The steps of the reference's SortSteps. On a 386 every instruction costs
// and nothing is mispredicted, so what counts is instructions:
// - a range of two or three records, three in five of the ranges a frame meets,
//   takes the permutation the steps would leave for the way its keys
//   compare, found by one to three compares;
// - parts that share no record are independent, so a small right part is
//   finished at once instead of waiting, and after a small left part the
//   right part goes on without waiting;
// - the scans test two records a step, by a compare and a branch each.
// Records and pending ranges are offsets in the segment, in 16-bit
// registers; BP indexes the pending ranges, CX holds a range's first record
// and BX its last. The upper halves of EAX and ESI are kept clear for the
// pivot's scaled index. BP is saved by the assembly itself, since the
// compiler may keep its frame pointer there (two bytes of stack that its
// frame sizes do not show).
//
// Segments: SS = DS, for the pending ranges addressed through BP, and
// DF = 0 for LODSL, both set by startup.S; the continuations in DX are
// offsets in CS. The one 32-bit address, the pivot's record, is ESI plus
// eight times EAX with both upper halves clear: the middle of [SI, BX].
void SortFaces(int16_t first, int16_t last) {
  if (first >= last) return;
  uint32_t lo = static_cast<uint16_t>(first), hi = static_cast<uint16_t>(last);
  static_assert(sizeof(PendingRange) == 4, "a pending range is two 16-bit offsets");
  static_assert(sizeof(FaceRecord) == 8, "a record is found by a shift of its index");
  asm volatile(
      "shlw $3, %%si\n\t"
      "addw %[faces], %%si\n\t"
      "shlw $3, %%bx\n\t"
      "addw %[faces], %%bx\n\t"
      "pushw %%bp\n\t"
      "xorw %%bp, %%bp\n\t"
      "jmp .Lrange%=\n"
      ".Lpop%=:\n\t"
      "subw $4, %%bp\n\t"
      "jb .Ldone%=\n\t"
      "movw %c[ranges](%%bp), %%si\n\t"  // through BP: SS = DS
      "movw %c[ranges]+2(%%bp), %%bx\n"
      // The range [SI, BX].
      ".Lrange%=:\n\t"
      "movzwl %%bx, %%eax\n\t"
      "subw %%si, %%ax\n\t"
      "cmpw $16, %%ax\n\t"
      "ja .Lpartition%=\n\t"
      "movw $.Lpop%=, %%dx\n"
      // Up to three records from SI, AX bytes to the last, then on at DX.
      // Two records end exchanged exactly when the second key is not above
      // the first.
      ".Lsmall%=:\n\t"
      "cmpw $8, %%ax\n\t"
      "jl .Lnext%=\n"
      ".Lsmallflags%=:\n\t"
      "jg .Lthree%=\n\t"
      "movl (%%si), %%eax\n\t"
      "cmpw 8(%%si), %%ax\n\t"
      "jl .Lnext%=\n"
      ".Lexchange%=:\n\t"  // the records at SI and SI + 8, EAX the first half
      "xchgl %%eax, 8(%%si)\n\t"
      "movl %%eax, (%%si)\n\t"
      "movl 4(%%si), %%eax\n\t"
      "xchgl %%eax, 12(%%si)\n\t"
      "movl %%eax, 4(%%si)\n"
      ".Lnext%=:\n\t"
      "jmp *%%dx\n"
      // Three records a, b, c. What the steps leave:
      // a < b: abc if c > b, else cab if c <= a, else acb;
      // a = b: cab if c < b, else bac;
      // a > b: cba if c < b, else bac if c > a, else bca.
      ".Lthree%=:\n\t"
      "movl (%%si), %%eax\n\t"
      "cmpw 8(%%si), %%ax\n\t"
      "jl .Lthreeab%=\n\t"
      "jg .Lthreeba%=\n\t"
      "cmpw 16(%%si), %%ax\n\t"
      "jle .Lexchange%=\n"
      ".Lcab%=:\n\t"
      // The records at 0 and 8 to 8 and 16, the one at 16 to 0.
      "movl 0(%%si), %%eax\n\t"
      "xchgl %%eax, 8(%%si)\n\t"
      "xchgl %%eax, 16(%%si)\n\t"
      "movl %%eax, 0(%%si)\n\t"
      "movl 4(%%si), %%eax\n\t"
      "xchgl %%eax, 12(%%si)\n\t"
      "xchgl %%eax, 20(%%si)\n\t"
      "movl %%eax, 4(%%si)\n\t"
      "jmp *%%dx\n"
      ".Lthreeab%=:\n\t"
      "cmpw 16(%%si), %%ax\n\t"
      "jge .Lcab%=\n\t"
      "movl 8(%%si), %%eax\n\t"
      "cmpw 16(%%si), %%ax\n\t"
      "jl .Lnext%=\n\t"
      "addw $8, %%si\n\t"
      "jmp .Lexchange%=\n"
      ".Lthreeba%=:\n\t"
      "cmpw 16(%%si), %%ax\n\t"
      "jl .Lexchange%=\n\t"
      "movw 8(%%si), %%ax\n\t"
      "cmpw 16(%%si), %%ax\n\t"
      // bca, the flags kept; cba is bca with a and b exchanged.
      "movl 0(%%si), %%eax\n\t"
      "xchgl %%eax, 16(%%si)\n\t"
      "xchgl %%eax, 8(%%si)\n\t"
      "movl %%eax, 0(%%si)\n\t"
      "movl 4(%%si), %%eax\n\t"
      "xchgl %%eax, 20(%%si)\n\t"
      "xchgl %%eax, 12(%%si)\n\t"
      "movl %%eax, 4(%%si)\n\t"
      "jle .Lnext%=\n\t"
      "movl (%%si), %%eax\n\t"
      "jmp .Lexchange%=\n"
      // The scans' exits on the second record of a step.
      ".Lleft1%=:\n\t"
      "addw $8, %%si\n\t"
      "cmpw %%dx, (%%di)\n\t"
      "jle .Lmet%=\n\t"
      "jmp .Lright2%=\n"
      ".Lright1%=:\n\t"
      "subw $8, %%di\n\t"
      "jmp .Lmet%=\n"
      // Four records or more: the pivot is the middle record's key. SI is
      // the left scan's record and DI the right one's.
      ".Lpartition%=:\n\t"
      "shrw $4, %%ax\n\t"
      "movw (%%esi,%%eax,8), %%dx\n\t"
      "movw %%si, %%cx\n\t"
      "movw %%bx, %%di\n"
      ".Lleft%=:\n\t"
      "cmpw %%dx, (%%si)\n\t"
      "jge .Lright%=\n"
      ".Lleft2%=:\n\t"
      "cmpw %%dx, 8(%%si)\n\t"
      "jge .Lleft1%=\n\t"
      "addw $16, %%si\n\t"
      "cmpw %%dx, (%%si)\n\t"
      "jl .Lleft2%=\n"
      ".Lright%=:\n\t"
      "cmpw %%dx, (%%di)\n\t"
      "jle .Lmet%=\n"
      ".Lright2%=:\n\t"
      "cmpw %%dx, -8(%%di)\n\t"
      "jle .Lright1%=\n\t"
      "subw $16, %%di\n\t"
      "cmpw %%dx, (%%di)\n\t"
      "jg .Lright2%=\n"
      // Both scans stopped: exchange unless they have crossed; LODSL steps
      // the left scan on as it reads.
      ".Lmet%=:\n\t"
      "cmpw %%di, %%si\n\t"
      "ja .Lparts%=\n\t"
      "lodsl (%%si), %%eax\n\t"  // DF = 0: SI steps up
      "xchgl %%eax, (%%di)\n\t"
      "movl %%eax, -4(%%si)\n\t"
      "lodsl (%%si), %%eax\n\t"
      "xchgl %%eax, 4(%%di)\n\t"
      "movl %%eax, -4(%%si)\n\t"
      "subw $8, %%di\n\t"
      "cmpw %%di, %%si\n\t"
      "jb .Lleft%=\n"
      // The left part [CX, DI] and the right part [SI, BX]. A left part of
      // up to three records is finished first, and the right one goes on.
      ".Lparts%=:\n\t"
      "movzwl %%di, %%eax\n\t"
      "subw %%cx, %%ax\n\t"
      "cmpw $16, %%ax\n\t"
      "jg .Lbigleft%=\n\t"
      "cmpw $8, %%ax\n\t"
      "jl .Lrange%=\n\t"
      "xchgw %%si, %%cx\n\t"
      "movw $.Lafterleft%=, %%dx\n\t"
      "jmp .Lsmallflags%=\n"
      // A left part of four records or more goes on at once, AX still its
      // length. The right part waits if it shares the left part's last
      // record or holds four records or more; otherwise it is finished now.
      ".Lbigleft%=:\n\t"
      "movw %%bx, %%dx\n\t"
      "subw %%si, %%dx\n\t"
      "jz .Lgoleft%=\n\t"
      "cmpw %%si, %%di\n\t"
      "je .Lpush%=\n\t"
      "cmpw $16, %%dx\n\t"
      "ja .Lpush%=\n\t"
      "xchgw %%ax, %%dx\n\t"
      "movw $.Lafterright%=, %%dx\n\t"
      "jmp .Lsmall%=\n"
      ".Lpush%=:\n\t"
      "movw %%si, %c[ranges](%%bp)\n\t"  // through BP: SS = DS
      "movw %%bx, %c[ranges]+2(%%bp)\n\t"
      "addw $4, %%bp\n"
      ".Lgoleft%=:\n\t"
      "movw %%cx, %%si\n\t"
      "movw %%di, %%bx\n\t"
      "jmp .Lpartition%=\n"
      ".Lafterright%=:\n\t"
      "movw %%di, %%bx\n"
      ".Lafterleft%=:\n\t"
      "movw %%cx, %%si\n\t"
      "jmp .Lrange%=\n"
      ".Ldone%=:\n\t"
      "popw %%bp"
      : "+S"(lo), "+b"(hi)
      : [faces] "i"(Faces), [ranges] "i"(Scratch.Pending)
      : "eax", "ecx", "edx", "edi", "memory", "cc");
}
