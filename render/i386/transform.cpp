// The vertex transform of the 16-bit build, in 386 assembly in place of
// render/transform.cpp: the same three rotations and the projection, with
// the same 16-bit wraps, roundings and truncating divisions, in about two
// thirds of the compiled loop's instructions.
#include "render/transform.h"

#include <stddef.h>

#include "driver/scene.h"

namespace {

static_assert(sizeof(ModelVertex) == 6 && sizeof(ViewVertex) == 16 &&
                  offsetof(ViewVertex, ViewZ) == 4 && offsetof(ViewVertex, NormalY) == 6 &&
                  offsetof(ViewVertex, NormalZ) == 10 && offsetof(ViewVertex, Intensity) == 12,
              "vertex layouts");

const int16_t EYE_DISTANCE = 800;
const int16_t CENTRE_ROW = 100;
const int16_t CENTRE_COLUMN = 160;

}  // namespace

// Each product of a coordinate and a table value is a 32-bit IMUL of the
// two sign-extended words shifted right by 15, of which the sums keep the
// low words; a rotated coordinate is sign-extended again before its next
// product. y2 waits in ScreenX for its division.
void TransformVertices() {
  const uint16_t count = VertexCount;
  if (count == 0) return;
  const int32_t cxy = CosXY, sxy = SinXY, cyz = CosYZ, syz = SinYZ, cxz = CosXZ, sxz = SinXZ;
  const ModelVertex* m = ModelVertices;
  ViewVertex* v = ViewVertices;
  uint16_t left = count;
  asm volatile(
      "0:\n\t"
      "movswl (%%esi), %%eax\n\t"  // x1 = X cxy - Y sxy, in ECX
      "imull %[cxy], %%eax\n\t"
      "sarl $15, %%eax\n\t"
      "movswl 2(%%esi), %%ebx\n\t"
      "imull %[sxy], %%ebx\n\t"
      "sarl $15, %%ebx\n\t"
      "subl %%ebx, %%eax\n\t"
      "movswl %%ax, %%ecx\n\t"
      "movswl (%%esi), %%eax\n\t"  // y1 = X sxy + Y cxy, in EBX
      "imull %[sxy], %%eax\n\t"
      "sarl $15, %%eax\n\t"
      "movswl 2(%%esi), %%ebx\n\t"
      "imull %[cxy], %%ebx\n\t"
      "sarl $15, %%ebx\n\t"
      "addl %%eax, %%ebx\n\t"
      "movswl %%bx, %%ebx\n\t"
      "movl %%ebx, %%eax\n\t"  // y2 = y1 cyz - Z syz
      "imull %[cyz], %%eax\n\t"
      "sarl $15, %%eax\n\t"
      "movswl 4(%%esi), %%edx\n\t"
      "imull %[syz], %%edx\n\t"
      "sarl $15, %%edx\n\t"
      "subl %%edx, %%eax\n\t"
      "movw %%ax, 2(%%edi)\n\t"
      "imull %[syz], %%ebx\n\t"  // z1 = y1 syz + Z cyz, in EBX
      "sarl $15, %%ebx\n\t"
      "movswl 4(%%esi), %%edx\n\t"
      "imull %[cyz], %%edx\n\t"
      "sarl $15, %%edx\n\t"
      "addl %%edx, %%ebx\n\t"
      "movswl %%bx, %%ebx\n\t"
      "movl %%ecx, %%eax\n\t"  // x2 = x1 cxz - z1 sxz, in EAX
      "imull %[cxz], %%eax\n\t"
      "sarl $15, %%eax\n\t"
      "movl %%ebx, %%edx\n\t"
      "imull %[sxz], %%edx\n\t"
      "sarl $15, %%edx\n\t"
      "subl %%edx, %%eax\n\t"
      "imull %[sxz], %%ecx\n\t"  // z2 = x1 sxz + z1 cxz, then d, in ECX
      "sarl $15, %%ecx\n\t"
      "imull %[cxz], %%ebx\n\t"
      "sarl $15, %%ebx\n\t"
      "addl %%ebx, %%ecx\n\t"
      "addw %[eye], %%cx\n\t"
      "jnz 1f\n\t"
      "movw $1, %%cx\n"  // only coordinates beyond the loader's bound reach it
      "1:\n\t"
      "movswl %%cx, %%ecx\n\t"
      "leal -%c[eye](%%ecx), %%ebx\n\t"
      "movw %%bx, 4(%%edi)\n\t"
      "movswl %%ax, %%eax\n\t"
      "shll $8, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ecx\n\t"
      "addw %[row], %%ax\n\t"
      "movw %%ax, (%%edi)\n\t"
      "movswl 2(%%edi), %%eax\n\t"
      "shll $8, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ecx\n\t"
      "addw %[column], %%ax\n\t"
      "movw %%ax, 2(%%edi)\n\t"
      "movl $0, 6(%%edi)\n\t"
      "movw $0, 10(%%edi)\n\t"
      "movl $0, 12(%%edi)\n\t"
      "addl $6, %%esi\n\t"
      "addl $16, %%edi\n\t"
      "decw %[left]\n\t"
      "jnz 0b"
      : "+S"(m), "+D"(v), [left] "+m"(left)
      : [cxy] "m"(cxy), [sxy] "m"(sxy), [cyz] "m"(cyz), [syz] "m"(syz), [cxz] "m"(cxz),
        [sxz] "m"(sxz), [eye] "i"(EYE_DISTANCE), [row] "i"(CENTRE_ROW), [column] "i"(CENTRE_COLUMN)
      : "eax", "ebx", "ecx", "edx", "memory", "cc");
}
