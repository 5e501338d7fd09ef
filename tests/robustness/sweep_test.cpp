// Sweeps of hostile files: every prefix of the valid models, and systematic
// damage of every length, count and coordinate the loader meets. Each file
// must end with the message the rules give, or load what they give, and
// never crash, hang or touch the display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/robustness/reference.h"
#include "tests/robustness/rig.h"
#include "tools/modelgen/fixtures.h"

namespace robust {
namespace {

using models::LimitModels;
using models::Model;
using models::SmallModels;

// Collects the first few mismatches of a sweep and counts its cases; a
// sweep that ran fewer than it is made for fails, so a fixture or a damage
// generator that yields nothing cannot pass for a clean sweep.
class Sweep {
 public:
  Sweep(const char* what, size_t at_least) : what_(what), at_least_(at_least) {}
  ~Sweep() {
    testing::Test::RecordProperty(std::string("cases_") + what_, static_cast<int>(cases_));
    EXPECT_GE(cases_, at_least_) << "the " << what_ << " sweep ran too few cases";
  }
  void Check(LoadRig& rig, const std::vector<uint8_t>& file, const std::string& label) {
    ++cases_;
    const std::string diff = Compare(rig.Load(file), Reference(file));
    if (!diff.empty() && ++failures_ <= 10) ADD_FAILURE() << label << ": " << diff;
  }

 private:
  const char* what_;
  size_t at_least_;
  size_t cases_ = 0;
  size_t failures_ = 0;
};

std::vector<Model> AllModels() {
  std::vector<Model> all = SmallModels();
  for (Model& m : LimitModels()) all.push_back(m);
  return all;
}

void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  Put16(f, at, static_cast<uint16_t>(v));
  Put16(f, at + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

TEST(Sweep, TheValidModelsLoadAsTheReferenceReadsThem) {
  LoadRig rig;
  Sweep sweep("valid", 10);
  for (const Model& m : AllModels()) {
    EXPECT_EQ(Reference(m.bytes).message, "") << m.name;  // the fixtures themselves are good
    sweep.Check(rig, m.bytes, m.name);
  }
}

// A cut at every byte: inside a header the walk of that level ends, inside
// data the file ends too early, and what was read before may still load.
// The long lists of the capacity models repeat one record shape, so there
// a step of 13 bytes (prime to the 8 and 12 of the records) reaches every
// place in a record; their first 1 KB and last 600 bytes, where the chunks
// open and close, are cut at every byte.
TEST(Sweep, EveryPrefixOfEveryValidModel) {
  LoadRig rig;
  Sweep sweep("prefixes", 8000);
  for (const Model& m : AllModels()) {
    const size_t size = m.bytes.size();
    for (size_t n = 0; n < size; n += (n < 1024 || n + 600 >= size) ? 1 : 13) {
      std::vector<uint8_t> prefix(m.bytes.begin(), m.bytes.begin() + static_cast<long>(n));
      sweep.Check(rig, prefix, m.name + " cut at " + std::to_string(n));
    }
  }
}

TEST(Sweep, EveryChunkLengthDamaged) {
  LoadRig rig;
  Sweep sweep("lengths", 900);
  for (const Model& m : AllModels()) {
    FieldMap map;
    Reference(m.bytes, &map);
    for (const FieldMap::Length& field : map.lengths) {
      const uint32_t header = static_cast<uint32_t>(field.at - 2);
      const uint32_t past_end = static_cast<uint32_t>(m.bytes.size()) - header + 1;
      const uint32_t values[] = {0,
                                 1,
                                 5,
                                 6,
                                 field.value - 1,
                                 field.value + 1,
                                 past_end,
                                 0x7FFFFFFF,
                                 0xFFFFFFFF - header,
                                 0xFFFFFFFF};
      for (uint32_t v : values) {
        std::vector<uint8_t> f = m.bytes;
        Put32(f, field.at, v);
        sweep.Check(rig, f,
                    m.name + " length at " + std::to_string(field.at) + " = " + std::to_string(v));
      }
    }
  }
}

TEST(Sweep, EveryListCountDamaged) {
  LoadRig rig;
  Sweep sweep("counts", 280);
  for (const Model& m : AllModels()) {
    FieldMap map;
    Reference(m.bytes, &map);
    std::vector<size_t> counts = map.vertex_counts;
    counts.insert(counts.end(), map.face_counts.begin(), map.face_counts.end());
    for (size_t at : counts) {
      for (uint16_t v : {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF, 0x0321, 0x0322, 0x04B1, 0x04B2}) {
        std::vector<uint8_t> f = m.bytes;
        Put16(f, at, v);
        sweep.Check(rig, f, m.name + " count at " + std::to_string(at) + " = " + std::to_string(v));
      }
    }
  }
}

TEST(Sweep, EveryCoordinateDamaged) {
  LoadRig rig;
  Sweep sweep("coordinates", 2000);
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::nanf(""),
                          -std::nanf(""),
                          inf,
                          -inf,
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          80.2f,
                          80.20001f,
                          -80.20001f,
                          13107.2f};
  for (const Model& m : AllModels()) {
    FieldMap map;
    Reference(m.bytes, &map);
    // The large models' coordinates are all alike: their first and last do.
    std::vector<size_t> coordinates = map.coordinates;
    if (coordinates.size() > 300) {
      coordinates.erase(coordinates.begin() + 3, coordinates.end() - 3);
    }
    for (size_t at : coordinates) {
      for (float v : values) {
        std::vector<uint8_t> f = m.bytes;
        Put32(f, at, Bits(v));
        sweep.Check(rig, f,
                    m.name + " coordinate at " + std::to_string(at) + " = " + std::to_string(v));
      }
    }
  }
}

// Indices of every size in every list a mesh holds, whichever list comes
// first: only those at or past the total vertex count are refused.
TEST(Sweep, EveryFaceIndexDamaged) {
  LoadRig rig;
  Sweep sweep("indices", 1000);
  for (const Model& m : SmallModels()) {
    FieldMap map;
    const Expected valid = Reference(m.bytes, &map);
    const uint16_t n = static_cast<uint16_t>(valid.vertices.size());
    for (size_t at : map.face_indices) {
      for (uint16_t v : {uint16_t(n - 1), n, uint16_t(n + 1), uint16_t(0x7FFF), uint16_t(0xFFFF)}) {
        std::vector<uint8_t> f = m.bytes;
        Put16(f, at, v);
        sweep.Check(rig, f, m.name + " index at " + std::to_string(at) + " = " + std::to_string(v));
      }
    }
  }
}

}  // namespace
}  // namespace robust
