// The oracle: the loader's walk as the rules state it, with the mended
// endings (short chunk lengths and wrapping ends end a level, a cut name
// ends too early, indices past the vertices and non-finite coordinates are
// refused). An end of the program is a thrown message.
#include "tests/robustness/reference.h"

#include <cstring>

namespace robust {

// Tests compare these texts with the loader's own output, so the wording must match it exactly.
const char* const kNotA3ds = "OBJMODEL.3DS is not a 3DS file.";
const char* const kNoMesh = "OBJMODEL.3DS holds no triangle mesh.";
const char* const kEndsEarly = "OBJMODEL.3DS ends too early.";
const char* const kTooManyVertices = "Too many coordinates. Increase ARRAY_MAXCOORDS constant.";
const char* const kTooManyFaces = "Too many faces. Increase ARRAY_MAXFACES constant.";
const char* const kRange = "Coordinates too large for world. Increase DIVFACTOR constant.";
const char* const kMissingVertex = "Face refers to a missing vertex. Check the model file.";

namespace {

// Thrown from any depth of the walk and caught in Reference. It holds only a pointer, which is
// enough because the messages are constants.
struct Ended {
  const char* message;
};

// Walks the chunks by position. No level is told where its parent ends: a level stops at an id
// outside its range, a bad length or the end of the file, and the caller goes on from its own
// chunk's end.
class Walk {
 public:
  Walk(const std::vector<uint8_t>& file, FieldMap* map, Expected& out)
      : f_(file), map_(map), out_(out) {}

  void Run() {
    // The size is tested first because Word reads with at(), whose exception Reference does not
    // catch.
    if (f_.size() < 6 || Word(0) != 0x4D4D) throw Ended{kNotA3ds};
    if (map_) map_->lengths.push_back({2, DoubleWord(2)});
    uint64_t p = 6;
    uint16_t id;
    uint64_t end;
    while (Header(p, 0, 0xFFFF, id, end)) {
      if (id == 0x3D3D) Editor(p + 6);
      p = end;
    }
    if (out_.vertices.empty() || out_.faces.empty()) throw Ended{kNoMesh};
    // Indices are checked only after the whole walk, since a face list may come before the
    // vertices it refers to.
    for (const auto& face : out_.faces)
      for (unsigned v : face)
        if (v >= out_.vertices.size()) throw Ended{kMissingVertex};
  }

 private:
  bool Has(uint64_t at, uint64_t n) const { return at + n <= f_.size(); }
  uint16_t Word(uint64_t at) const { return static_cast<uint16_t>(f_.at(at) | f_.at(at + 1) << 8); }
  uint32_t DoubleWord(uint64_t at) const {
    return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16;
  }
  // Data the file promised: running out of it ends the program.
  void Need(uint64_t at, uint64_t n) const {
    if (!Has(at, n)) throw Ended{kEndsEarly};
  }

  // False ends the level quietly, unlike Need, which ends the program. The length is recorded
  // before it is judged, so the map also lists lengths that are too short.
  bool Header(uint64_t p, uint16_t first, uint16_t last, uint16_t& id, uint64_t& end) {
    if (!Has(p, 6)) return false;
    id = Word(p);
    uint32_t length = DoubleWord(p + 2);
    if (id < first || id > last) return false;
    if (map_) map_->lengths.push_back({p + 2, length});
    end = p + length;
    // A length below 6 would not cover the header itself, and 0 would repeat the same chunk
    // forever. An end past the file is accepted: the chunk is still read, and the next header then
    // fails.
    return length >= 6 && end <= 0xFFFFFFFFu;  // positions are 32-bit
  }

  void Editor(uint64_t p) {
    uint16_t id;
    uint64_t end;
    while (Header(p, 0, 0xFFFF, id, end)) {
      if (id == 0xB000) return;
      if (id == 0x4000) Object(p + 6);
      p = end;
    }
  }

  void Object(uint64_t p) {
    for (;; ++p) {  // the name; the filter "*" takes every object
      Need(p, 1);
      if (f_[p] == 0) break;
    }
    ++p;
    uint16_t id;
    uint64_t end;
    // The next object's id, 4000h, lies below this range and so ends the walk of this one.
    while (Header(p, 0x4001, 0x4FFF, id, end)) {
      if (id == 0x4100) Mesh(p + 6);
      if (id == 0x4600) Need(p + 6, 12);
      if (id == 0x4700) Need(p + 6, 32);
      p = end;
    }
  }

  void Mesh(uint64_t p) {
    // Face indices count from the mesh's own first vertex. After a mesh of 4 vertices, index 0 of
    // the next one means vertex 4.
    const size_t first = out_.vertices.size();
    uint16_t id;
    uint64_t end;
    while (Header(p, 0x4101, 0x41FF, id, end)) {
      if (id == 0x4110) Vertices(p + 6);
      if (id == 0x4120) Faces(p + 6, first);
      p = end;
    }
  }

  void Vertices(uint64_t p) {
    Need(p, 2);
    if (map_) map_->vertex_counts.push_back(p);
    // The count is signed, so 8000h is -32768 and reads nothing. The face count is unsigned.
    const int16_t count = static_cast<int16_t>(Word(p));
    p += 2;
    for (int i = 0; i < count; ++i, p += 12) {
      // Tested before the data is needed: with 801 vertices stored, one more gives this message
      // even if the file ends there.
      if (out_.vertices.size() > 800) throw Ended{kTooManyVertices};
      Need(p, 12);
      std::array<int, 3> v;
      for (int k = 0; k < 3; ++k) {
        if (map_) map_->coordinates.push_back(p + 4 * k);
        uint32_t bits = DoubleWord(p + 4 * k);
        float c;
        std::memcpy(&c, &bits, 4);
        const double q = static_cast<double>(c) / static_cast<double>(0.2f);
        // Written as a negation so that a NaN, which fails both comparisons, is refused too. It
        // must precede the conversion to int, which is undefined for values that do not fit.
        if (!(q > -401.0 && q < 401.0)) throw Ended{kRange};
        v[k] = static_cast<int>(q);
      }
      out_.vertices.push_back(v);
    }
  }

  void Faces(uint64_t p, size_t first) {
    Need(p, 2);
    if (map_) map_->face_counts.push_back(p);
    const uint16_t count = Word(p);
    p += 2;
    for (unsigned i = 0; i < count; ++i, p += 8) {
      if (out_.faces.size() > 1200) throw Ended{kTooManyFaces};
      Need(p, 8);
      std::array<unsigned, 3> face;
      for (int k = 0; k < 3; ++k) {
        if (map_) map_->face_indices.push_back(p + 2 * k);
        // The sum is kept to 16 bits: index 65535 with 4 vertices before the mesh becomes 3.
        face[k] = static_cast<uint16_t>(Word(p + 2 * k) + first);
      }
      out_.faces.push_back(face);
    }
  }

  const std::vector<uint8_t>& f_;
  FieldMap* map_;
  Expected& out_;
};

}  // namespace

Expected Reference(const std::vector<uint8_t>& file, FieldMap* map) {
  Expected out;
  try {
    Walk(file, map, out).Run();
  } catch (const Ended& e) {
    // Drops whatever was stored before the end, so a result holds either a message or a model. The
    // map keeps the fields seen up to then.
    out = Expected();
    out.message = e.message;
  }
  return out;
}

}  // namespace robust
