// Vertex intensities for the 16-bit build, in place of render/shading.cpp:
// one assembly loop with the root from a table and a Newton step
// (render/i386/table_root.h). The normal sums come with the depth keys.
// Same results.
#include "render/shading.h"

#include <stddef.h>

#include "driver/scene.h"
#include "render/i386/table_root.h"

// The sums are taken in the depth keys' loop (render/i386/depth.cpp), which
// reads the same corners before the sort: the sums wrap in 16 bits, so the
// order of the faces does not matter.
void AccumulateFaceNormals() {}

// One assembly loop over the vertices, last to first, with the steps of
// TableRoot (render/i386/table_root.h) for the length. The quotient's sign is
// taken into the divisor: 64 nz divided by the length signed as nz, with a
// signed division truncating toward zero, is the reference's unsigned
// quotient of 64 |nz|. A vertex without faces has the square 0 and gets 0.
//
// Segments: DS only. The 32-bit addresses stay inside the arrays they name:
// EDI is a vertex's offset, below VertexCount * 16 (the loader keeps the
// count within the array), ECX the top bit's place, 0 to 31, and EBX the
// argument's top bits, below 256; the asserts tie the tables to those ranges.
void ComputeIntensities() {
  static_assert(offsetof(ViewVertex, NormalX) == 8 && offsetof(ViewVertex, Intensity) == 12,
                "vertex layout");
  static_assert(sizeof(table_root::kShifts.Of) == 32, "a shift for each place BSR gives");
  static_assert(sizeof(table_root::kGuesses.Of) == 256, "a guess for each t below 256");
  static_assert(sizeof(ViewVertices) == (ARRAY_MAXCOORDS + 1) * 16, "16 bytes a vertex");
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
      "movzbl %c[shifts](%%ecx), %%ecx\n\t"  // k; the guess in EBX
      "movl %%esi, %%ebx\n\t"
      "shrl %%cl, %%ebx\n\t"
      "shrl %%cl, %%ebx\n\t"
      "movzbl %c[guesses](%%ebx), %%ebx\n\t"
      "shll %%cl, %%ebx\n\t"
      "shrl $4, %%ebx\n\t"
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
      "5:"
      : "+D"(vertex)
      : [vv] "i"(ViewVertices), [shifts] "i"(table_root::kShifts.Of),
        [guesses] "i"(table_root::kGuesses.Of)
      : "eax", "ebx", "ecx", "edx", "esi", "memory", "cc");
}

uint16_t IntSqrt(uint32_t x) { return x < TABLE_ROOT_LIMIT ? TableRoot(x) : 65535; }
