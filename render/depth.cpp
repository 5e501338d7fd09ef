// Face depth ordering, portable form: each face's depth key, and the
// quicksort that puts the faces back to front by their keys each frame,
// starting from the order the previous frame left. The DOS build links
// render/i386/depth.cpp in its place.
#include "render/depth.h"

#include "driver/scene.h"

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

namespace {

// Right parts waiting while a left part is sorted: a fixed stack in place of
// a recursion that could need over 20 KB of the 16-bit build's stack on
// unlucky input. Each waiting range starts below the one under it, so one
// entry per face is always enough.
struct Range {
  int16_t First;
  int16_t Last;
};
Range PendingRanges[ARRAY_MAXFACES];

static_assert(sizeof(FaceRecord) == 8, "a face record is one 8-byte word");

template <typename Record>
constexpr void Exchange(Record& a, Record& b) {
  const Record swap = a;
  a = b;
  b = swap;
}

// Face records move as one 8-byte word: a plain copy is split into pieces
// of 2, 4 and 2 bytes, and a later read of the whole record cannot be
// served from such stores while they are still pending.
uint64_t Whole(const FaceRecord& record) {
  uint64_t word;
  __builtin_memcpy(&word, &record, 8);
  return word;
}
void Put(FaceRecord& record, uint64_t word) { __builtin_memcpy(&record, &word, 8); }

void Exchange(FaceRecord& a, FaceRecord& b) {
  const uint64_t wa = Whole(a), wb = Whole(b);
  Put(a, wb);
  Put(b, wa);
}

// One partition of [first, last] around the middle key, leaving the left
// part [first, j] and the right part [i, last]. Both parts hold position
// i = j when the scans meet on it, so the left part must be sorted before
// the right one. A template so that the table below is built by these very
// steps at compile time.
template <typename Record>
constexpr void Partition(Record* records, int16_t first, int16_t last, int16_t& i, int16_t& j) {
  // The scans walk pointers, and the right one is kept one past the record
  // it stands on: it may step below first, and a pointer to before the
  // array's first record would not be a valid pointer at all.
  Record* left = records + first;
  Record* right_end = records + last + 1;
  const int16_t pivot = records[static_cast<uint16_t>(first + last) >> 1].DepthKey;
  while (left + 1 < right_end) {
    while (left->DepthKey < pivot) ++left;
    while (pivot < right_end[-1].DepthKey) --right_end;
    if (left < right_end) {
      Exchange(*left, right_end[-1]);
      ++left;
      --right_end;
    }
  }
  i = static_cast<int16_t>(left - records);
  j = static_cast<int16_t>(right_end - records - 1);
}

void FinishSmall(FaceRecord* range, int16_t span);

// The whole quicksort of [first, last]: the left part of a range is sorted
// completely before its right part. The recursion on the right part is kept
// as a pending range on a LIFO stack; it is pushed before the left part is
// entered, and every range pushed while the left part is sorted sits above
// it, so it is taken up exactly when the recursive call for the left part
// would have returned. Ranges of up to four records, about two thirds of
// all the ranges a frame's sort meets, are finished by FinishSmall, whose
// tables are this same function run on four-record arrays without it.
template <typename Record, bool kFinishSmall>
constexpr void SortSteps(Record* records, int16_t first, int16_t last, Range* pending_ranges) {
  if (first >= last) return;
  uint16_t pending = 0;
  for (;;) {
    if constexpr (kFinishSmall) {
      if (last - first < 4) {
        FinishSmall(records + first, static_cast<int16_t>(last - first));
        if (pending == 0) return;
        --pending;
        first = pending_ranges[pending].First;
        last = pending_ranges[pending].Last;
        continue;
      }
    }
    int16_t i = 0, j = 0;
    Partition(records, first, last, i, j);
    if (i < last) {
      pending_ranges[pending].First = i;
      pending_ranges[pending].Last = last;
      ++pending;
    }
    if (first < j) {
      last = j;
      continue;
    }
    if (pending == 0) return;
    --pending;
    first = pending_ranges[pending].First;
    last = pending_ranges[pending].Last;
  }
}

// The order the steps leave three or four records in depends only on how
// their keys compare, not on the keys themselves. Each record's count of
// smaller keys describes that completely; the n counts, read as the digits
// of a number in base n, index the table for n records. An entry holds, two
// bits per place from the first, which of the records ends there.
struct SmallOrders {
  uint8_t OfThree[27];
  uint8_t OfFour[256];
};

struct LabelledKey {
  int16_t DepthKey;
  uint8_t From;
};

constexpr SmallOrders BuildSmallOrders() {
  SmallOrders orders{};
  Range pending[4]{};
  // Keys 0..n-1 in every combination give every way n keys can compare.
  for (int n = 3; n <= 4; ++n) {
    const int combinations = n == 3 ? 27 : 256;
    for (int c = 0; c < combinations; ++c) {
      LabelledKey records[4]{};
      for (int r = 0, rest = c; r < n; ++r, rest /= n) {
        records[r] = LabelledKey{static_cast<int16_t>(rest % n), static_cast<uint8_t>(r)};
      }
      int index = 0;
      for (int r = 0; r < n; ++r) {
        int smaller = 0;
        for (int s = 0; s < n; ++s) smaller += records[s].DepthKey < records[r].DepthKey;
        index = index * n + smaller;
      }
      SortSteps<LabelledKey, false>(records, 0, static_cast<int16_t>(n - 1), pending);
      uint8_t entry = 0;
      for (int r = 0; r < n; ++r) entry = static_cast<uint8_t>(entry | records[r].From << (2 * r));
      if (n == 3) {
        orders.OfThree[index] = entry;
      } else {
        orders.OfFour[index] = entry;
      }
    }
  }
  return orders;
}

constexpr SmallOrders kSmallOrders = BuildSmallOrders();

// The range [range, range + span] with span 1 to 3, left in the order the
// partition steps would leave it, without a branch on the keys where the
// target has conditional moves. Two records end exchanged exactly when the
// second key is not above the first.
void FinishSmall(FaceRecord* range, int16_t span) {
  if (span == 1) {
    const uint64_t a = Whole(range[0]), b = Whole(range[1]);
    const bool exchange = range[1].DepthKey <= range[0].DepthKey;
    Put(range[0], exchange ? b : a);
    Put(range[1], exchange ? a : b);
    return;
  }
  const FaceRecord a = range[0], b = range[1], c = range[2];
  const int16_t ka = a.DepthKey, kb = b.DepthKey, kc = c.DepthKey;
  unsigned entry;
  FaceRecord from[4] = {a, b, c, c};
  if (span == 2) {
    entry = kSmallOrders.OfThree[((kb < ka) + (kc < ka)) * 9 + ((ka < kb) + (kc < kb)) * 3 +
                                 (ka < kc) + (kb < kc)];
  } else {
    from[3] = range[3];
    const int16_t kd = from[3].DepthKey;
    entry =
        kSmallOrders
            .OfFour[((kb < ka) + (kc < ka) + (kd < ka)) * 64 +
                    ((ka < kb) + (kc < kb) + (kd < kb)) * 16 +
                    ((ka < kc) + (kb < kc) + (kd < kc)) * 4 + (ka < kd) + (kb < kd) + (kc < kd)];
    range[3] = from[entry >> 6];
  }
  range[0] = from[entry & 3];
  range[1] = from[(entry >> 2) & 3];
  range[2] = from[(entry >> 4) & 3];
}

}  // namespace

// A quicksort on the middle key. Which of two equal keys ends lower decides
// which face is painted last, so the steps and the order in which parts are
// sorted are fixed (see SortSteps).
void SortFaces(int16_t first, int16_t last) {
  SortSteps<FaceRecord, true>(Faces, first, last, PendingRanges);
}
