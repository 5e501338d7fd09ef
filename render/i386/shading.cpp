// Vertex normals and intensities for the 16-bit build, in place of
// render/shading.cpp: the face normal in 386 assembly and the root from a
// table and Newton's steps (render/i386/table_root.h). Same results.
#include "render/shading.h"

#include <stddef.h>

#include "driver/scene.h"
#include "render/i386/table_root.h"

static_assert(sizeof(FaceRecord) == 8 && offsetof(FaceRecord, Vertex1) == 2 &&
                  offsetof(FaceRecord, Vertex3) == 6 && sizeof(ViewVertex) == 16 &&
                  offsetof(ViewVertex, NormalY) == 6 && offsetof(ViewVertex, NormalZ) == 10,
              "face and vertex layouts");

// One assembly loop over the faces, last to first: the sums wrap in 16 bits,
// so their order is free. ECX counts the faces and, scaled by 8, addresses
// the record; a corner's address is its index times 16 in a 16-bit register,
// the first two packed in ESI and swapped by a rotation. The normal is taken
// from the third corner c as (a - c) x (b - c), which in wrapping arithmetic
// is the reference's (b - a) x (c - a), with the corners as (ScreenY,
// ScreenX, ViewZ). A push copies a word of a onto the stack, where c's word
// is taken off it: u = a - c in three stack words, w = c - b in AX, DX, BX,
// and w x u = u x v. Only the low words of the products reach the sums.
void AccumulateFaceNormals() {
  uint32_t faces = FaceCount;
  if (faces == 0) return;
  asm volatile(
      "0:\n\t"
      "movl %c[faces]-6(,%%ecx,8), %%esi\n\t"  // SI a, top of ESI b
      "shll $4, %%esi\n\t"
      "movw %c[faces]-2(,%%ecx,8), %%di\n\t"  // DI c
      "shlw $4, %%di\n\t"
      "pushw %c[vv](%%si)\n\t"  // a's y, z, x: u0 at 4(%esp), u2 at 2, u1 at 0
      "pushw %c[vv]+4(%%si)\n\t"
      "pushw %c[vv]+2(%%si)\n\t"
      "rorl $16, %%esi\n\t"  // SI b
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
      "jnz 0b"
      : "+c"(faces)
      : [faces] "i"(Faces), [vv] "i"(ViewVertices)
      : "eax", "ebx", "edx", "esi", "edi", "ebp", "memory", "cc");
}

// One assembly loop over the vertices, last to first, with the steps of
// TableRoot (render/i386/table_root.h) for the length. The quotient's sign is
// taken into the divisor: 64 nz divided by the length signed as nz, with a
// signed division truncating toward zero, is the reference's unsigned
// quotient of 64 |nz|. A vertex without faces has the square 0 and gets 0.
void ComputeIntensities() {
  static_assert(offsetof(ViewVertex, NormalX) == 8 && offsetof(ViewVertex, Intensity) == 12,
                "vertex layout");
  if (VertexCount == 0) return;
  uint32_t vertex = (VertexCount - 1u) * sizeof(ViewVertex);
  asm volatile(
      "0:\n\t"
      "movswl %c[vv]+10(%%edi), %%esi\n\t"  // the square, in ESI
      "imull %%esi, %%esi\n\t"
      "movswl %c[vv]+6(%%edi), %%eax\n\t"
      "imull %%eax, %%eax\n\t"
      "addl %%eax, %%esi\n\t"
      "movswl %c[vv]+8(%%edi), %%eax\n\t"
      "imull %%eax, %%eax\n\t"
      "addl %%eax, %%esi\n\t"
      "bsrl %%esi, %%ecx\n\t"
      "jz 3f\n\t"
      "subl $6, %%ecx\n\t"
      "jb 4f\n\t"
      "shrl $1, %%ecx\n\t"  // k; the guess in EBX
      "movl %%esi, %%ebx\n\t"
      "shrl %%cl, %%ebx\n\t"
      "shrl %%cl, %%ebx\n\t"
      "movzbl %c[guesses]-64(%%ebx), %%ebx\n\t"
      "addl $128, %%ebx\n\t"
      "shll %%cl, %%ebx\n\t"
      "shrl $4, %%ebx\n"
      "1:\n\t"
      "movl %%esi, %%eax\n\t"  // the Newton step
      "xorl %%edx, %%edx\n\t"
      "divl %%ebx\n\t"
      "addl %%eax, %%ebx\n\t"
      "shrl $1, %%ebx\n\t"
      "movl %%ebx, %%eax\n\t"  // one less if its square is above
      "imull %%eax, %%eax\n\t"
      "cmpl %%eax, %%esi\n\t"
      "sbbl $0, %%ebx\n\t"
      "movswl %c[vv]+10(%%edi), %%eax\n\t"
      "shll $6, %%eax\n\t"
      "cltd\n\t"
      "xorl %%edx, %%ebx\n\t"
      "subl %%edx, %%ebx\n\t"
      "idivl %%ebx\n"
      "2:\n\t"
      "movl %%eax, %c[vv]+12(%%edi)\n\t"
      "subl $16, %%edi\n\t"
      "jnc 0b\n\t"
      "jmp 5f\n"
      "3:\n\t"
      "xorl %%eax, %%eax\n\t"
      "jmp 2b\n"
      "4:\n\t"  // below 64: the guess is the top bit's place plus one
      "leal 7(%%ecx), %%ebx\n\t"
      "jmp 1b\n"
      "5:"
      : "+D"(vertex)
      : [vv] "i"(ViewVertices), [guesses] "i"(table_root::kGuesses.Of)
      : "eax", "ebx", "ecx", "edx", "esi", "memory", "cc");
}

uint16_t IntSqrt(uint32_t x) { return TableRoot(x); }
