// The faces' depth keys for the 16-bit build, in 386 assembly in place of
// render/depth.cpp: the same halvings in 16 bits, each rounding toward minus
// infinity, in one loop.
#include "render/depth.h"

#include <stddef.h>

#include "driver/scene.h"

// Last face to first. ECX counts the faces and, scaled by 8, addresses the
// record; the first two corners' indices come in one double word, times 16
// by one shift, and are used as 16-bit addresses in turn.
void ComputeFaceDepths() {
  static_assert(sizeof(FaceRecord) == 8 && offsetof(FaceRecord, DepthKey) == 0 &&
                    offsetof(FaceRecord, Vertex1) == 2 && offsetof(FaceRecord, Vertex3) == 6 &&
                    sizeof(ViewVertex) == 16 && offsetof(ViewVertex, ViewZ) == 4,
                "face and vertex layouts");
  uint32_t faces = FaceCount;
  if (faces == 0) return;
  asm volatile(
      "0:\n\t"
      "movl %c[faces]-6(,%%ecx,8), %%ebx\n\t"
      "shll $4, %%ebx\n\t"
      "movw %c[z](%%bx), %%ax\n\t"
      "rorl $16, %%ebx\n\t"
      "addw %c[z](%%bx), %%ax\n\t"
      "sarw $1, %%ax\n\t"
      "movw %c[faces]-2(,%%ecx,8), %%bx\n\t"
      "shlw $4, %%bx\n\t"
      "addw %c[z](%%bx), %%ax\n\t"
      "sarw $1, %%ax\n\t"
      "movw %%ax, %c[faces]-8(,%%ecx,8)\n\t"
      "addr32 loop 0b"
      : "+c"(faces)
      : [faces] "i"(Faces), [z] "i"(&ViewVertices[0].ViewZ)
      : "eax", "ebx", "memory", "cc");
}
