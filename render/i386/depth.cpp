// The faces' depth keys for the 16-bit build, in 386 assembly in place of
// render/depth.cpp: the same halvings in 16 bits, each rounding toward minus
// infinity, in one loop with the vertices' normal sums, which need the same
// corners.
#include "render/depth.h"

#include <stddef.h>

#include "driver/scene.h"

static_assert(sizeof(FaceRecord) == 8 && offsetof(FaceRecord, DepthKey) == 0 &&
                  offsetof(FaceRecord, Vertex1) == 2 && offsetof(FaceRecord, Vertex3) == 6 &&
                  sizeof(ViewVertex) == 16 && offsetof(ViewVertex, ViewZ) == 4 &&
                  offsetof(ViewVertex, NormalY) == 6 && offsetof(ViewVertex, NormalZ) == 10,
              "face and vertex layouts");

// One assembly loop over the faces, last to first, for the depth keys and
// the normal sums, which wrap in 16 bits, so that their order is free and
// they need not wait for the sort. ECX counts the faces and, scaled by 8,
// addresses the record; a corner's address is its index times 16 in a
// 16-bit register, the first two packed in ESI and swapped by a rotation.
// The normal is taken from the third corner c as (a - c) x (b - c), which
// in wrapping arithmetic is the reference's (b - a) x (c - a), with the
// corners as (ScreenY, ScreenX, ViewZ). A push copies a word of a onto the
// stack, where c's word is taken off it: u = a - c in three stack words,
// w = c - b in AX, DX, BX, and w x u = u x (b - c). Only the low words of
// the products reach the sums.
void ComputeFaceDepths() {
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
