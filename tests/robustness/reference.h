// A second reading of the loader's rules, written plainly over a byte
// vector with every access bounds-checked: the oracle of the sweeps. It also
// maps where in a file the loader finds each length, count, coordinate and
// face index, so the sweeps know what to damage.
#pragma once
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace robust {

struct Expected {
  // The one line the program prints, without CR LF; empty when it loads.
  std::string message;
  std::vector<std::array<int, 3>> vertices;
  std::vector<std::array<unsigned, 3>> faces;
};

// Where the walk met each field, as byte offsets into the file.
struct FieldMap {
  struct Length {
    size_t at;       // offset of the 32-bit length (header + 2)
    uint32_t value;  // as found
  };
  std::vector<Length> lengths;
  std::vector<size_t> vertex_counts, face_counts;  // 16-bit counts
  std::vector<size_t> coordinates;                 // 32-bit singles
  std::vector<size_t> face_indices;                // 16-bit indices
};

// The loader's result for a file, with the program's filter ("*").
// map, when given, collects the fields the walk passes.
Expected Reference(const std::vector<uint8_t>& file, FieldMap* map = nullptr);

extern const char* const kNotA3ds;
extern const char* const kNoMesh;
extern const char* const kEndsEarly;
extern const char* const kTooManyVertices;
extern const char* const kTooManyFaces;
extern const char* const kRange;
extern const char* const kMissingVertex;

}  // namespace robust
