#!/usr/bin/env bash
# Runs the DOS build's face depth ordering (render/i386/depth.cpp) in 32-bit
# mode against the portable stages: the depth keys with the normal sums
# against the portable keys and sums, and the sort, which must leave every
# record where the portable sort does. The 386 loops address the vertices,
# the pending ranges and the sort's continuations by 16-bit offsets, so
# their code and arrays are linked below 64 KB.
set -eu
src=${1:-$(dirname "$0")/../..}
min_addr=$(cat /proc/sys/vm/mmap_min_addr 2>/dev/null || echo 65536)
base=$(( (min_addr + 0xFFF) / 0x1000 * 0x1000 ))
(( base < 0x2000 )) && base=0x2000
if (( base + 0xA000 > 0x10000 )); then
  echo "SKIP: vm.mmap_min_addr is $min_addr: nothing can be mapped low enough"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat > "$out/check.cpp" <<'EOF'
// The 386 depth keys and normal sums against the portable ones, on corners
// at every scale up to the full 16 bits, where the keys' sums and the
// products wrap; the 386 sort against the portable one, for every pattern of
// up to seven keys (alone and among neighbours it must not touch) and for
// random ranges up to the face capacity with many equal keys.
#include <stdio.h>
#include <string.h>

#include <random>
#include <vector>

#include "driver/scene.h"
#include "render/depth.h"
#include "render/shading.h"

__attribute__((section(".lowfaces"))) FaceRecord Faces[ARRAY_MAXFACES + 1];
__attribute__((section(".lowvertices"))) ViewVertex ViewVertices[ARRAY_MAXCOORDS + 1];
uint16_t FaceCount, VertexCount;
#ifdef SHARED_SCRATCH
// The pending ranges in the storage the face fill shares with them.
#include "render/i386/scratch.h"
__attribute__((section(".lowranges"))) FrameScratch Scratch;
#endif

// The portable stages, compiled under these names beside the 386 ones
// (the normal sums under their own: the 386 build takes them with the keys).
void ReferenceSortFaces(int16_t first, int16_t last);
void ReferenceComputeFaceDepths();

int failures = 0;

int16_t RandomWord(std::mt19937& random) {
  return static_cast<int16_t>(static_cast<int32_t>(random()) >> (16 + random() % 16));
}

// Faces with random corners (some with two or three the same) over vertices
// at random scales, the sums starting from what lies there.
void CheckDepths() {
  std::mt19937 random(11);
  static FaceRecord faces[ARRAY_MAXFACES + 1];
  static ViewVertex vertices[ARRAY_MAXCOORDS + 1];
  for (int round = 0; round < 300; ++round) {
    VertexCount = static_cast<uint16_t>(1 + random() % (ARRAY_MAXCOORDS + 1));
    FaceCount = static_cast<uint16_t>(1 + random() % (ARRAY_MAXFACES + 1));
    if (round < 2) {
      VertexCount = ARRAY_MAXCOORDS + 1;
      FaceCount = ARRAY_MAXFACES + 1;
    }
    for (uint16_t i = 0; i < VertexCount; ++i) {
      ViewVertex& v = ViewVertices[i];
      v = ViewVertex{RandomWord(random), RandomWord(random), RandomWord(random),
                     RandomWord(random), RandomWord(random), RandomWord(random),
                     static_cast<int32_t>(random())};
      if (round == 0) v.ViewZ = i % 2 ? 32767 : -32768;  // the keys' sums wrap
    }
    for (uint16_t f = 0; f < FaceCount; ++f) {
      const uint16_t a = static_cast<uint16_t>(random() % VertexCount);
      const uint16_t b = random() % 8 ? static_cast<uint16_t>(random() % VertexCount) : a;
      const uint16_t c = random() % 8 ? static_cast<uint16_t>(random() % VertexCount) : b;
      Faces[f] = FaceRecord{static_cast<int16_t>(random()), a, b, c};
    }
    memcpy(faces, Faces, sizeof faces);
    memcpy(vertices, ViewVertices, sizeof vertices);
    ReferenceComputeFaceDepths();
    AccumulateFaceNormals();
    std::vector<FaceRecord> want_faces(Faces, Faces + FaceCount);
    std::vector<ViewVertex> want_vertices(ViewVertices, ViewVertices + VertexCount);
    memcpy(Faces, faces, sizeof faces);
    memcpy(ViewVertices, vertices, sizeof vertices);
    ComputeFaceDepths();
    for (uint16_t f = 0; f < FaceCount; ++f) {
      if (memcmp(&Faces[f], &want_faces[f], sizeof(FaceRecord)) != 0 && ++failures <= 5)
        printf("depth keys, round %d: face %d has key %d, expected %d\n", round, f,
               Faces[f].DepthKey, want_faces[f].DepthKey);
    }
    for (uint16_t i = 0; i < VertexCount; ++i) {
      if (memcmp(&ViewVertices[i], &want_vertices[i], sizeof(ViewVertex)) != 0 && ++failures <= 5)
        printf("normal sums, round %d: vertex %d has (%d, %d, %d), expected (%d, %d, %d)\n",
               round, i, ViewVertices[i].NormalY, ViewVertices[i].NormalX,
               ViewVertices[i].NormalZ, want_vertices[i].NormalY, want_vertices[i].NormalX,
               want_vertices[i].NormalZ);
    }
  }
}

void Check(const std::vector<int16_t>& keys, int first, int last, const char* what) {
  const int n = static_cast<int>(keys.size());
  std::vector<FaceRecord> given(n), expected(n);
  for (int i = 0; i < n; ++i) {
    given[i] = FaceRecord{keys[i], static_cast<uint16_t>(i), static_cast<uint16_t>(3 * i),
                          static_cast<uint16_t>(7 * i)};
    Faces[i] = given[i];
  }
  ReferenceSortFaces(static_cast<int16_t>(first), static_cast<int16_t>(last));
  for (int i = 0; i < n; ++i) expected[i] = Faces[i];
  for (int i = 0; i < n; ++i) Faces[i] = given[i];
  SortFaces(static_cast<int16_t>(first), static_cast<int16_t>(last));
  for (int i = 0; i < n; ++i) {
    if (memcmp(&Faces[i], &expected[i], sizeof(FaceRecord)) != 0) {
      if (++failures <= 5) {
        printf("%s, range %d..%d of %d: record %d at %d, expected %d; keys", what, first, last,
               n, Faces[i].Vertex1, i, expected[i].Vertex1);
        for (int k = 0; k < n && k < 16; ++k) printf(" %d", keys[k]);
        printf("\n");
      }
      return;
    }
  }
}

int main() {
  CheckDepths();
  for (int n = 1; n <= 7; ++n) {
    int patterns = 1;
    for (int i = 0; i < n; ++i) patterns *= n;
    for (int p = 0; p < patterns; ++p) {
      std::vector<int16_t> keys = {50, -50};
      for (int i = 0, rest = p; i < n; ++i, rest /= n) keys.push_back(static_cast<int16_t>(rest % n));
      keys.insert(keys.end(), {50, -50});
      Check(keys, 2, n + 1, "pattern between neighbours");
      Check(keys, 0, n + 3, "pattern among larger and smaller keys");
    }
  }
  std::mt19937 random(7);
  for (int t = 0; t < 20000; ++t) {
    const int n = 1 + static_cast<int>(random() % (t % 10 == 0 ? ARRAY_MAXFACES + 1 : 40));
    const int spread = 1 + static_cast<int>(random() % (t % 3 == 0 ? 3 : 30));
    const int shape = static_cast<int>(random() % 4);
    std::vector<int16_t> keys(n);
    for (int i = 0; i < n; ++i) {
      const int key = shape == 0   ? static_cast<int>(random() % spread)
                      : shape == 1 ? i / spread + static_cast<int>(random() % 3)
                      : shape == 2 ? (n - i) / spread
                                   : static_cast<int16_t>(random());
      keys[i] = static_cast<int16_t>(key);
    }
    const int first = random() % 2 ? 0 : static_cast<int>(random() % n);
    const int last = random() % 2 ? n - 1 : first + static_cast<int>(random() % (n - first));
    Check(keys, first, last, "random");
  }
  printf("%d differences\n", failures);
  return failures != 0;
}
EOF
flags=(-m32 -O2 -std=c++17 -fno-pie -ffunction-sections -fdata-sections -I"$src")
g++ "${flags[@]}" -c "$src/render/i386/depth.cpp" -o "$out/sort.o"
shared=()
nm -u "$out/sort.o" | grep -q ' Scratch$' && shared=(-DSHARED_SCRATCH)
g++ "${flags[@]}" "${shared[@]}" -c "$out/check.cpp" -o "$out/check.o"
g++ "${flags[@]}" -DSortFaces=ReferenceSortFaces -DComputeFaceDepths=ReferenceComputeFaceDepths \
    -c "$src/render/depth.cpp" -o "$out/reference.o"
g++ "${flags[@]}" -msse2 -c "$src/render/shading.cpp" -o "$out/shading.o"
sections=$(objdump -h "$out/sort.o")
code=$(awk '/ \.text\._Z9SortFaces/ {print $2}' <<<"$sections")
ranges=$(awk '/ \.bss\..*PendingRanges/ {print $2}' <<<"$sections")
renames=(--rename-section "$code=.lowcode,alloc,load,readonly,code,contents")
[ -n "$ranges" ] && renames+=(--rename-section "$ranges=.lowranges,alloc,load,contents,data")
objcopy "${renames[@]}" "$out/sort.o"
g++ -m32 -no-pie -o "$out/check" "$out/check.o" "$out/reference.o" "$out/shading.o" "$out/sort.o" \
    -Wl,--section-start=.lowfaces=$(printf 0x%x $base) \
    -Wl,--section-start=.lowranges=$(printf 0x%x $((base + 0x3000))) \
    -Wl,--section-start=.lowcode=$(printf 0x%x $((base + 0x5000))) \
    -Wl,--section-start=.lowvertices=$(printf 0x%x $((base + 0x6000)))
"$out/check"
