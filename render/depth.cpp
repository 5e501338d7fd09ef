// Depth keys of the faces and the quicksort that puts them back to front
// each frame, starting from the order the previous frame left.
#include "render/depth.h"

#include "driver/scene.h"

namespace {

// Right parts waiting while a left part is sorted. Every pending range
// [a, b] was pushed with a = i > its parent's first, and everything sorted
// above it lies in the parent's left part [first, j] with j <= a, so the
// start of each newer pending range is at least one below the start of the
// one under it. All starts lie in 1 .. ARRAY_MAXFACES - 1 (a right part is
// pushed only when i < last <= ARRAY_MAXFACES), hence at most
// ARRAY_MAXFACES - 1 ranges ever wait: 4.8 KB here, against a recursion
// that could need over 20 KB of the 16-bit build's stack on unlucky input.
struct Range {
  int16_t First;
  int16_t Last;
};
Range PendingRanges[ARRAY_MAXFACES];

}  // namespace

// Not the mean: the third corner weighs one half, the first two a quarter
// each, and each halving rounds toward minus infinity.
void ComputeFaceDepths() {
  const uint16_t count = FaceCount;
  for (uint16_t f = 0; f < count; ++f) {
    FaceRecord& face = Faces[f];
    const int16_t z1 = ViewVertices[face.Vertex1].ViewZ;
    const int16_t z2 = ViewVertices[face.Vertex2].ViewZ;
    const int16_t z3 = ViewVertices[face.Vertex3].ViewZ;
    int16_t k = static_cast<int16_t>(static_cast<int16_t>(z1 + z2) >> 1);
    k = static_cast<int16_t>(static_cast<int16_t>(k + z3) >> 1);
    face.DepthKey = k;
  }
}

// A quicksort on the middle key. Which of two equal keys ends lower decides
// which face is painted last, so the steps and the order in which parts are
// sorted are fixed: a range's left part is sorted completely before its
// right part. The recursion on the right part is kept as a pending range on
// a LIFO stack; it is pushed before the left part is entered, and every
// range pushed while the left part is sorted sits above it, so it is taken
// up exactly when the recursive call for the left part would have returned.
void SortFaces(int16_t first, int16_t last) {
  uint16_t pending = 0;
  for (;;) {
    int16_t i = first, j = last;
    const int16_t pivot = Faces[static_cast<int16_t>(first + last) / 2].DepthKey;
    while (i < j) {
      while (Faces[i].DepthKey < pivot) ++i;
      while (pivot < Faces[j].DepthKey) --j;
      if (i <= j) {
        const FaceRecord swap = Faces[i];
        Faces[i] = Faces[j];
        Faces[j] = swap;
        ++i;
        --j;
      }
    }
    if (i < last) {
      PendingRanges[pending].First = i;
      PendingRanges[pending].Last = last;
      ++pending;
    }
    if (first < j) {
      last = j;
      continue;
    }
    if (pending == 0) return;
    --pending;
    first = PendingRanges[pending].First;
    last = PendingRanges[pending].Last;
  }
}
