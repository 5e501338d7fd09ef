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
static_assert(sizeof(ModelVertices) == (ARRAY_MAXCOORDS + 1) * 3 * 2 &&
                  sizeof(ViewVertices) == (ARRAY_MAXCOORDS + 1) * 8 * 2,
              "twice the index, scaled by 3 and by 8, addresses the records");

const int16_t EYE_DISTANCE = 800;
const int16_t CENTRE_ROW = 100;
const int16_t CENTRE_COLUMN = 160;

}  // namespace

// Each product of a coordinate and a table value is a 32-bit IMUL of the
// two sign-extended words shifted right by 15, of which the sums keep the
// low words; a rotated coordinate is sign-extended again before its next
// product. The vertices go last to first in ESI, twice the index, which
// scaled by 3 and by 8 addresses both records; y2 waits in EDI for its
// division. ViewZ is z2 unless d wraps to 0.
//
// Segments: DS only (the table values are the compiler's own stack slots).
// The 32-bit addresses stay inside the arrays: ESI is below twice
// VertexCount, which the loader keeps within them, and the asserts tie the
// scales to the records.
void TransformVertices() {
  const uint16_t count = VertexCount;
  if (count == 0) return;
  const int32_t cxy = CosXY, sxy = SinXY, cyz = CosYZ, syz = SinYZ, cxz = CosXZ, sxz = SinXZ;
  uint32_t twice = (count - 1u) * 2;
  asm volatile(
      "0:\n\t"
      "movswl %c[mv](%%esi,%%esi,2), %%eax\n\t"  // x1 = X cxy - Y sxy, in ECX
      "imull %[cxy], %%eax\n\t"
      "sarl $15, %%eax\n\t"
      "movswl %c[mv]+2(%%esi,%%esi,2), %%ebx\n\t"
      "imull %[sxy], %%ebx\n\t"
      "sarl $15, %%ebx\n\t"
      "subl %%ebx, %%eax\n\t"
      "movswl %%ax, %%ecx\n\t"
      "movswl %c[mv](%%esi,%%esi,2), %%eax\n\t"  // y1 = X sxy + Y cxy, in EBX
      "imull %[sxy], %%eax\n\t"
      "sarl $15, %%eax\n\t"
      "movswl %c[mv]+2(%%esi,%%esi,2), %%ebx\n\t"
      "imull %[cxy], %%ebx\n\t"
      "sarl $15, %%ebx\n\t"
      "addl %%eax, %%ebx\n\t"
      "movswl %%bx, %%ebx\n\t"
      "movl %%ebx, %%edi\n\t"  // y2 = y1 cyz - Z syz, in EDI
      "imull %[cyz], %%edi\n\t"
      "sarl $15, %%edi\n\t"
      "movswl %c[mv]+4(%%esi,%%esi,2), %%edx\n\t"
      "imull %[syz], %%edx\n\t"
      "sarl $15, %%edx\n\t"
      "subl %%edx, %%edi\n\t"
      "imull %[syz], %%ebx\n\t"  // z1 = y1 syz + Z cyz, in EBX
      "sarl $15, %%ebx\n\t"
      "movswl %c[mv]+4(%%esi,%%esi,2), %%edx\n\t"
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
      "movw %%cx, %c[vv]+4(,%%esi,8)\n\t"
      "addw %[eye], %%cx\n\t"
      "jz 2f\n"
      "1:\n\t"
      "movswl %%cx, %%ecx\n\t"
      "movswl %%ax, %%eax\n\t"
      "shll $8, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ecx\n\t"
      "addw %[row], %%ax\n\t"
      "movw %%ax, %c[vv](,%%esi,8)\n\t"
      "movswl %%di, %%eax\n\t"
      "shll $8, %%eax\n\t"
      "cltd\n\t"
      "idivl %%ecx\n\t"
      "addw %[column], %%ax\n\t"
      "movw %%ax, %c[vv]+2(,%%esi,8)\n\t"
      "movl $0, %c[vv]+6(,%%esi,8)\n\t"
      "movw $0, %c[vv]+10(,%%esi,8)\n\t"
      "movl $0, %c[vv]+12(,%%esi,8)\n\t"
      "subl $2, %%esi\n\t"
      "jnc 0b\n\t"
      "jmp 3f\n"
      "2:\n\t"  // only coordinates beyond the loader's bound reach it
      "movw $1, %%cx\n\t"
      "movw $1-%c[eye], %c[vv]+4(,%%esi,8)\n\t"
      "jmp 1b\n"
      "3:"
      : "+S"(twice)
      : [cxy] "m"(cxy), [sxy] "m"(sxy), [cyz] "m"(cyz), [syz] "m"(syz), [cxz] "m"(cxz),
        [sxz] "m"(sxz), [eye] "i"(EYE_DISTANCE), [row] "i"(CENTRE_ROW), [column] "i"(CENTRE_COLUMN),
        [mv] "i"(ModelVertices), [vv] "i"(ViewVertices)
      : "eax", "ebx", "ecx", "edx", "edi", "memory", "cc");
}
