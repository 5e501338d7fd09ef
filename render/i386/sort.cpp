// The face sort for the 16-bit build, in place of render/sort.cpp: the same
// quicksort, in 386 assembly. Which of two equal keys ends lower decides
// which face is painted last, so every step is the reference's.
#include <stdint.h>

#include "driver/scene.h"
#include "render/depth.h"
#include "render/i386/scratch.h"

// The steps of the reference's SortSteps, without FinishSmall: on a 386
// every instruction costs and nothing is mispredicted, so small ranges are
// cheapest by the same steps. Records and pending ranges are kept as
// offsets in the segment; each scan takes three instructions a record and
// an exchange nine with the test of the range that follows it.
void SortFaces(int16_t first, int16_t last) {
  if (first >= last) return;
  uint32_t lo = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Faces[first]));
  uint32_t hi = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Faces[last]));
  uint32_t pending = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Scratch.Pending));
  static_assert(sizeof(PendingRange) == 4, "a pending range is two 16-bit offsets");
  asm volatile(
      // The range [lo, hi]: the pivot is the middle record's key.
      "0:\n\t"
      "movl %[lo], %%esi\n\t"
      "movl %[hi], %%edi\n\t"
      "movl %%edi, %%eax\n\t"
      "subl %%esi, %%eax\n\t"
      "shrl $4, %%eax\n\t"
      "movw (%%esi,%%eax,8), %%dx\n\t"
      "addl $8, %%edi\n"  // one past the right scan's record
      "1:\n\t"
      "leal 8(%%esi), %%eax\n\t"
      "cmpl %%edi, %%eax\n\t"
      "jae 4f\n\t"
      "subl $8, %%esi\n"
      "2:\n\t"
      "addl $8, %%esi\n\t"
      "cmpw %%dx, (%%esi)\n\t"
      "jl 2b\n\t"
      "addl $8, %%edi\n\t"
      "jmp 3f\n"
      // After an exchange both scans go on from the records beside the
      // exchanged ones, with the same test of the range first: the steps
      // back and forth around the loop's head are folded into it.
      "8:\n\t"
      "addl $8, %%esi\n\t"
      "cmpw %%dx, (%%esi)\n\t"
      "jl 8b\n"
      "3:\n\t"
      "subl $8, %%edi\n\t"
      "cmpw %%dx, -8(%%edi)\n\t"
      "jg 3b\n\t"
      "cmpl %%edi, %%esi\n\t"
      "jae 1b\n\t"
      "movl (%%esi), %%eax\n\t"
      "movl 4(%%esi), %%ebx\n\t"
      "xchgl %%eax, -8(%%edi)\n\t"
      "xchgl %%ebx, -4(%%edi)\n\t"
      "movl %%eax, (%%esi)\n\t"
      "movl %%ebx, 4(%%esi)\n\t"
      "leal 24(%%esi), %%eax\n\t"
      "cmpl %%edi, %%eax\n\t"
      "jb 8b\n\t"
      "addl $8, %%esi\n\t"
      "subl $8, %%edi\n"
      // The right part [i, hi] waits if it holds more than one record; the
      // left part [lo, j] goes on at once if it does.
      "4:\n\t"
      "cmpl %[hi], %%esi\n\t"
      "jae 5f\n\t"
      "movl %[pending], %%eax\n\t"
      "movw %%si, (%%eax)\n\t"
      "movw %[hi], %%bx\n\t"
      "movw %%bx, 2(%%eax)\n\t"
      "addl $4, %[pending]\n"
      "5:\n\t"
      "subl $8, %%edi\n\t"
      "cmpl %%edi, %[lo]\n\t"
      "jae 6f\n\t"
      "movl %%edi, %[hi]\n\t"
      "jmp 0b\n"
      "6:\n\t"
      "movl %[pending], %%eax\n\t"
      "cmpl %[ranges], %%eax\n\t"
      "je 7f\n\t"
      "subl $4, %%eax\n\t"
      "movl %%eax, %[pending]\n\t"
      "movzwl (%%eax), %%esi\n\t"
      "movl %%esi, %[lo]\n\t"
      "movzwl 2(%%eax), %%edi\n\t"
      "movl %%edi, %[hi]\n\t"
      "jmp 0b\n"
      "7:"
      : [lo] "+m"(lo), [hi] "+m"(hi), [pending] "+m"(pending)
      : [ranges] "i"(Scratch.Pending)
      : "eax", "ebx", "edx", "esi", "edi", "memory", "cc");
}
