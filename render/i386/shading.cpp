// Vertex normals and intensities for the 16-bit build, in place of
// render/shading.cpp: the face normal in 386 assembly and the root from a
// table and Newton's steps (render/i386/table_root.h). Same results.
#include "render/shading.h"

#include <stddef.h>

#include "driver/scene.h"
#include "render/i386/table_root.h"

namespace {

// The corners are taken as (ScreenY, ScreenX, ViewZ), as in the reference.
// In 386 assembly: the six corner differences, then the three components
// by 16-bit multiplications, whose low words are all that reaches the
// wrapping sums, each finished as soon as its inputs allow so that six
// registers suffice.
inline __attribute__((always_inline)) void AddFaceNormal(uint16_t a, uint16_t b, uint16_t c) {
  ViewVertex* va = &ViewVertices[a];
  ViewVertex* vb = &ViewVertices[b];
  ViewVertex* vc = &ViewVertices[c];
  ViewVertex* const third = vc;  // BX serves as a scratch register
  int16_t vy, vx, vz, ny;
  static_assert(offsetof(ViewVertex, NormalY) == 6 && offsetof(ViewVertex, NormalZ) == 10,
                "vertex layout");
  asm volatile(
      "movw (%%ebx), %%ax\n\t"
      "subw (%%esi), %%ax\n\t"
      "movw %%ax, %[vy]\n\t"
      "movw 2(%%ebx), %%ax\n\t"
      "subw 2(%%esi), %%ax\n\t"
      "movw %%ax, %[vx]\n\t"
      "movw 4(%%ebx), %%ax\n\t"
      "subw 4(%%esi), %%ax\n\t"
      "movw %%ax, %[vz]\n\t"
      "movw (%%edi), %%ax\n\t"  // AX uy, CX ux, DX uz
      "subw (%%esi), %%ax\n\t"
      "movw 2(%%edi), %%cx\n\t"
      "subw 2(%%esi), %%cx\n\t"
      "movw 4(%%edi), %%dx\n\t"
      "subw 4(%%esi), %%dx\n\t"
      "movw %%cx, %%bx\n\t"  // ny = ux * vz - uz * vx
      "imulw %[vz], %%bx\n\t"
      "movw %%bx, %[ny]\n\t"
      "movw %%dx, %%bx\n\t"
      "imulw %[vx], %%bx\n\t"
      "subw %%bx, %[ny]\n\t"
      "imulw %[vy], %%dx\n\t"  // nx = uz * vy - uy * vz, in DX
      "movw %%ax, %%bx\n\t"
      "imulw %[vz], %%bx\n\t"
      "subw %%bx, %%dx\n\t"
      "imulw %[vx], %%ax\n\t"  // nz = uy * vx - ux * vy, in AX
      "imulw %[vy], %%cx\n\t"
      "subw %%cx, %%ax\n\t"
      "movw %[ny], %%cx\n\t"
      "addw %%cx, 6(%%esi)\n\t"
      "addw %%dx, 8(%%esi)\n\t"
      "addw %%ax, 10(%%esi)\n\t"
      "addw %%cx, 6(%%edi)\n\t"
      "addw %%dx, 8(%%edi)\n\t"
      "addw %%ax, 10(%%edi)\n\t"
      "movl %[c], %%ebx\n\t"
      "addw %%cx, 6(%%ebx)\n\t"
      "addw %%dx, 8(%%ebx)\n\t"
      "addw %%ax, 10(%%ebx)"
      : [vy] "=&m"(vy), [vx] "=&m"(vx), [vz] "=&m"(vz), [ny] "=&m"(ny), "+b"(vc)
      : "S"(va), "D"(vb), [c] "m"(third)
      : "eax", "ecx", "edx", "memory", "cc");
}

}  // namespace

// The faces' loop with the normal's assembly in it, no call per face.
void AccumulateFaceNormals() {
  const uint16_t faces = FaceCount;
  for (uint16_t i = 0; i < faces; ++i)
    AddFaceNormal(Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
}

void ComputeIntensities() {
  const uint16_t count = VertexCount;
  for (uint16_t i = 0; i < count; ++i) {
    ViewVertex& v = ViewVertices[i];
    v.Intensity = static_cast<int16_t>(Intensity(v.NormalZ, TableRoot(SquaredLength(v))));
  }
}

uint16_t IntSqrt(uint32_t x) { return TableRoot(x); }
