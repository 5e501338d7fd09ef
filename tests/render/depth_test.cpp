// Depth keys and the face sort: the listed keys, the orders equal keys must
// end in, and the sort's order against a plainly recursive reference of the
// same steps on full-size face arrays and on every way a few keys compare.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/scene.h"
#include "render/depth.h"
#include "scene_setup.h"

namespace {

TEST(ComputeFaceDepths, WeighsTheThirdCornerByHalf) {
  struct Case {
    int16_t z1, z2, z3, key;
  };
  const Case cases[] = {{10, 20, 30, 22}, {30, 20, 10, 17}, {-3, 0, 0, -1},
                        {1, 0, 0, 0},     {-1, -1, -1, -1}, {-799, -799, -799, -799}};
  render_test::ClearScene();
  uint16_t f = 0;
  for (const Case& c : cases) {
    ViewVertices[3 * f].ViewZ = c.z1;
    ViewVertices[3 * f + 1].ViewZ = c.z2;
    ViewVertices[3 * f + 2].ViewZ = c.z3;
    // Corners in a scrambled index order: the key follows Vertex1..3.
    Faces[f] = FaceRecord{0, static_cast<uint16_t>(3 * f), static_cast<uint16_t>(3 * f + 1),
                          static_cast<uint16_t>(3 * f + 2)};
    ++f;
  }
  FaceCount = f;
  ComputeFaceDepths();
  for (uint16_t i = 0; i < f; ++i) {
    EXPECT_EQ(Faces[i].DepthKey, cases[i].key)
        << cases[i].z1 << "," << cases[i].z2 << "," << cases[i].z3;
  }
}

// Faces named 'A', 'B', ... by their Vertex1, with the given keys.
std::string SortNamed(const std::vector<int16_t>& keys) {
  render_test::ClearScene();
  for (size_t i = 0; i < keys.size(); ++i) {
    Faces[i] = FaceRecord{keys[i], static_cast<uint16_t>('A' + i), 0, 0};
  }
  SortFaces(0, static_cast<int16_t>(keys.size() - 1));
  std::string order;
  for (size_t i = 0; i < keys.size(); ++i) order += static_cast<char>(Faces[i].Vertex1);
  return order;
}

TEST(SortFaces, EqualKeysEndInTheirFixedOrder) {
  struct Case {
    std::vector<int16_t> keys;
    const char* order;
  };
  const Case cases[] = {
      {{5, 3, 8, 3, 1}, "EDBAC"},
      {{2, 2, 2, 2}, "CDAB"},
      {{0, 0, 1, 0, 0, 0}, "DEBFAC"},
      {{1, 7}, "AB"},
      {{7, 1}, "BA"},
      {{4}, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(SortNamed(c.keys), c.order);
}

// The sort's steps written as the recursion they describe.
void ReferenceSort(std::vector<FaceRecord>& faces, int first, int last) {
  int i = first, j = last;
  const int16_t pivot = faces[(first + last) / 2].DepthKey;
  while (i < j) {
    while (faces[i].DepthKey < pivot) ++i;
    while (pivot < faces[j].DepthKey) --j;
    if (i <= j) {
      std::swap(faces[i], faces[j]);
      ++i;
      --j;
    }
  }
  if (first < j) ReferenceSort(faces, first, j);
  if (i < last) ReferenceSort(faces, i, last);
}

TEST(SortFaces, SameOrderAsTheRecursionOnFullArrays) {
  const int n = ARRAY_MAXFACES + 1;
  std::mt19937 random(3);
  struct Input {
    const char* name;
    int16_t (*key)(int, std::mt19937&);
  };
  const Input inputs[] = {
      {"few distinct", [](int, std::mt19937& r) { return static_cast<int16_t>(r() % 5); }},
      {"wide random", [](int, std::mt19937& r) { return static_cast<int16_t>(r() % 1600 - 800); }},
      {"ascending", [](int i, std::mt19937&) { return static_cast<int16_t>(i); }},
      {"descending", [](int i, std::mt19937&) { return static_cast<int16_t>(-i); }},
      {"organ pipe",
       [](int i, std::mt19937&) { return static_cast<int16_t>(i < n / 2 ? i : n - i); }},
      {"all equal", [](int, std::mt19937&) { return static_cast<int16_t>(9); }},
      {"nearly sorted",
       [](int i, std::mt19937& r) { return static_cast<int16_t>(i / 3 + r() % 7); }},
  };
  for (const Input& input : inputs) {
    render_test::ClearScene();
    std::vector<FaceRecord> expected(n);
    for (int i = 0; i < n; ++i) {
      Faces[i] = FaceRecord{input.key(i, random), static_cast<uint16_t>(i),
                            static_cast<uint16_t>(i * 3), static_cast<uint16_t>(i * 7)};
      expected[i] = Faces[i];
    }
    ReferenceSort(expected, 0, n - 1);
    SortFaces(0, n - 1);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(Faces[i].Vertex1, expected[i].Vertex1) << input.name << ", index " << i;
      ASSERT_EQ(Faces[i].DepthKey, expected[i].DepthKey) << input.name << ", index " << i;
      ASSERT_EQ(Faces[i].Vertex3, expected[i].Vertex3) << input.name << ", whole records move";
    }
  }
}

// Every way up to seven keys can compare: each pattern of keys 0..n-1 that
// uses all of 0..m-1 for some m stands for one such way. Each is sorted
// alone, inside a larger range among keys above and below its own, and as a
// call on a sub-range whose neighbours would move if the sort touched them.
TEST(SortFaces, SameOrderAsTheRecursionForEveryWayUpToSevenKeysCompare) {
  render_test::ClearScene();
  struct Placement {
    const char* name;
    std::vector<int16_t> before, after;
    bool whole;
  };
  const int ways[] = {0, 1, 3, 13, 75, 541, 4683, 47293};  // how n keys can compare
  for (int n = 1; n <= 7; ++n) {
    const int16_t low = -1, high = static_cast<int16_t>(n);
    const Placement placements[] = {
        {"alone", {}, {}, true},
        {"inside", {high, low, high}, {low, high, low}, true},
        {"sub-range", {high, high}, {low, low}, false},
    };
    std::vector<int16_t> keys(n, 0);
    int patterns = 0;
    for (;;) {
      std::vector<bool> used(n, false);
      for (int16_t k : keys) used[k] = true;
      int m = 0;
      while (m < n && used[m]) ++m;
      bool covers = true;
      for (int v = m; v < n; ++v) covers = covers && !used[v];
      if (covers) {
        ++patterns;
        std::string pattern;
        for (int16_t k : keys) pattern += static_cast<char>('0' + k);
        for (const Placement& placement : placements) {
          std::vector<FaceRecord> expected;
          for (int16_t k : placement.before) expected.push_back(FaceRecord{k, 0, 0, 0});
          for (int16_t k : keys) expected.push_back(FaceRecord{k, 0, 0, 0});
          for (int16_t k : placement.after) expected.push_back(FaceRecord{k, 0, 0, 0});
          for (size_t i = 0; i < expected.size(); ++i) {
            expected[i].Vertex1 = static_cast<uint16_t>(i);
            Faces[i] = expected[i];
          }
          const int first = placement.whole ? 0 : static_cast<int>(placement.before.size());
          const int last = placement.whole ? static_cast<int>(expected.size()) - 1 : first + n - 1;
          ReferenceSort(expected, first, last);
          SortFaces(static_cast<int16_t>(first), static_cast<int16_t>(last));
          for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(Faces[i].Vertex1, expected[i].Vertex1)
                << pattern << " " << placement.name << ", index " << i;
          }
        }
      }
      int digit = 0;
      while (digit < n && ++keys[digit] == n) keys[digit++] = 0;
      if (digit == n) break;
    }
    EXPECT_EQ(patterns, ways[n]) << n << " keys";
  }
}

TEST(SortFaces, SortsOnlyTheGivenRange) {
  render_test::ClearScene();
  const int16_t keys[] = {9, 4, 3, 2, 1, 0};
  for (int i = 0; i < 6; ++i) Faces[i] = FaceRecord{keys[i], static_cast<uint16_t>(i), 0, 0};
  SortFaces(1, 4);
  const int16_t expected[] = {9, 1, 2, 3, 4, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Faces[i].DepthKey, expected[i]) << "index " << i;
}

}  // namespace
