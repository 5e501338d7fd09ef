// Damaged mesh files of every format the converter's tests use: cut short,
// with bytes changed, with counts made huge. Whatever the import library
// makes of them, the converter ends with its one-line message and leaves
// the existing output alone, or writes a model.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/declared.h"
#include "tests/convert/runs.h"
#include "tools/modelgen/shapes.h"

namespace convert_test {
namespace {

using models::Gltf;
using models::Icosphere;
using models::Obj;
using models::Placement;
using models::Ply;
using models::Shape;
using models::Stl;
using models::StlBinary;

struct Case {
  std::string name;  // the input's file name, which tells the format
  std::string bytes;
};

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(&bytes[0], &value, 4);
  return bytes;
}

// A cube of six four-cornered faces in binary PLY: the import library cuts
// them into triangles, a step of its own with faults of its own.
std::string QuadCubePly() {
  std::string bytes =
      "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\n"
      "property float y\nproperty float z\nelement face 6\n"
      "property list uchar int vertex_indices\nend_header\n";
  for (int i = 0; i < 8; ++i)
    for (int axis = 0; axis < 3; ++axis) {
      const float c = (i >> axis) & 1 ? 1.0f : 0.0f;
      bytes.append(reinterpret_cast<const char*>(&c), 4);
    }
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    bytes += '\4';
    for (int corner : q) bytes += U32(static_cast<uint32_t>(corner));
  }
  return bytes;
}

// bytes with put over what was at offset from the first find; a find that
// is not there fails the test, so that no case quietly turns into another.
std::string Patched(const std::string& bytes, const std::string& find, size_t offset,
                    const std::string& put, size_t replaced) {
  const size_t at = bytes.find(find);
  if (at == std::string::npos || at + offset + replaced > bytes.size()) {
    ADD_FAILURE() << "no " << find << " to change";
    return bytes;
  }
  return bytes.substr(0, at + offset) + put + bytes.substr(at + offset + replaced);
}
// The first find replaced by put.
std::string Swapped(const std::string& bytes, const std::string& find, const std::string& put) {
  return Patched(bytes, find, 0, put, find.size());
}
// put written over the bytes at offset from the first find.
std::string Overwritten(const std::string& bytes, const std::string& find, size_t offset,
                        const std::string& put) {
  return Patched(bytes, find, offset, put, put.size());
}

std::vector<Case> DamagedCases() {
  const Shape ball = Icosphere(1);
  const std::vector<Case> seeds = {
      {"ball.obj", Obj(ball)},
      {"ball.stl", Stl(ball)},
      {"ball-binary.stl", StlBinary(ball)},
      {"ball.ply", Ply(ball, false)},
      {"ball-binary.ply", Ply(ball, true)},
      {"quads.ply", QuadCubePly()},
      {"ball.gltf", Gltf({ball}, {{0, {0, 0, 0}, {1, 1, 1}}})},
      {"ball.3ds", Bytes(models::ThreeDs(models::Scaled(ball, 100), "BALL"))},
  };
  std::vector<Case> cases;
  std::mt19937 random(1234);
  for (const Case& seed : seeds) {
    const size_t size = seed.bytes.size();
    for (size_t cut : {size_t(1), size / 16, size / 5, size / 2, size * 4 / 5, size - 1})
      cases.push_back({"cut-" + std::to_string(cut) + "-" + seed.name, seed.bytes.substr(0, cut)});
    for (int flip = 0; flip < 12; ++flip) {
      std::string bytes = seed.bytes;
      for (uint32_t n = 1 + random() % 4; n > 0; --n) bytes[random() % size] = char(random());
      cases.push_back({"flip-" + std::to_string(flip) + "-" + seed.name, bytes});
    }
  }
  const std::string obj = seeds[0].bytes, stl = seeds[1].bytes, stl_binary = seeds[2].bytes,
                    ply = seeds[3].bytes, ply_binary = seeds[4].bytes, quads = seeds[5].bytes,
                    gltf = seeds[6].bytes, three_ds = seeds[7].bytes;
  const size_t ply_data = ply_binary.find("end_header\n") + 11;
  const std::vector<Case> edits = {
      {"index-huge.obj", Swapped(obj, "\nf 1 ", "\nf 4294967297 ")},
      {"index-negative.obj", Swapped(obj, "\nf 1 ", "\nf -2147483648 ")},
      {"coordinate-huge.obj", Swapped(obj, "v ", "v 1e999999 ")},
      {"four-corners.stl", Swapped(stl, "  endloop", "   vertex 0 0 0\n  endloop")},
      {"count-huge.stl", Overwritten(stl_binary, std::string(80, ' '), 80, U32(0xffffffff))},
      {"count-one-more.stl", Overwritten(stl_binary, std::string(80, ' '), 80, U32(81))},
      {"vertices-huge.ply", Swapped(ply, "element vertex 42", "element vertex 4294967295")},
      {"faces-huge.ply", Swapped(ply, "element face 80", "element face 2147483647")},
      {"corners-huge.ply", Swapped(ply, "\n3 ", "\n255 ")},
      {"vertices-huge-binary.ply", Swapped(ply_binary, "vertex 42", "vertex 4294967295")},
      {"faces-huge-binary.ply", Swapped(ply_binary, "face 80", "face 2147483647")},
      {"corners-huge-binary.ply",
       Overwritten(ply_binary, "end_header\n", 11 + 42 * 12, std::string(1, '\xff'))},
      {"no-z-binary.ply", Swapped(ply_binary, "property float z\n", "")},
      {"newline-binary.ply", Swapped(ply_binary, "end_header\n", "end_header\n\n")},
      {"newlines-binary.ply", Swapped(ply_binary, "end_header\n", "end_header\n\n\n")},
      {"crlf-binary.ply", Swapped(ply_binary, "end_header\n", "end_header\r\n\r\n")},
      {"header-cut-binary.ply", ply_binary.substr(0, ply_data - 20)},
      {"newline-quads.ply", Swapped(quads, "end_header\n", "end_header\n\n")},
      {"newline-no-z-quads.ply",
       Swapped(Swapped(quads, "property float z\n", ""), "end_header\n", "end_header\n\n")},
      {"corners-huge-quads.ply", Swapped(quads, std::string(1, '\4'), std::string(1, '\xff'))},
      {"vertices-huge.gltf", Swapped(gltf, "\"count\":42,", "\"count\":4294967295,")},
      {"corners-huge.gltf", Swapped(gltf, "\"count\":240,", "\"count\":2147483647,")},
      {"offset-huge.gltf", Swapped(gltf, "\"byteOffset\":504", "\"byteOffset\":4294967000")},
      {"buffer-huge.gltf",
       Swapped(gltf, "\"buffers\":[{\"byteLength\":", "\"buffers\":[{\"byteLength\":99999999")},
      {"file-length-huge.3ds", Overwritten(three_ds, "\x4d\x4d", 2, U32(0xffffffff))},
      {"vertex-chunk-huge.3ds", Overwritten(three_ds, "\x10\x41", 2, U32(0xfffffff0))},
      {"vertices-huge.3ds", Overwritten(three_ds, "\x10\x41", 6, "\xff\xff")},
      {"faces-huge.3ds", Overwritten(three_ds, "\x20\x41", 6, "\xff\xff")},
  };
  cases.insert(cases.end(), edits.begin(), edits.end());
  return cases;
}

struct Outcome {
  ToolRun run;
  std::string output;  // OBJMODEL.3DS afterwards
};

// Each case in a folder of its own that already holds an OBJMODEL.3DS,
// which --force lets the converter replace only with a model. The cases run
// a few at a time. The short time limit is for the files that make the
// import library loop, which would otherwise hold the sweep two minutes;
// a slow machine that runs out of it on another file ends in the message,
// which passes too.
std::vector<Outcome> RunAll(const std::vector<Case>& cases) {
  std::vector<Outcome> outcomes(cases.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < cases.size();) {
        Folder folder;
        folder.Put("OBJMODEL.3DS", "keep me");
        folder.Put(cases[i].name, cases[i].bytes);
        outcomes[i].run = Convert(folder, "--force " + cases[i].name);
        outcomes[i].output = folder.Read("OBJMODEL.3DS");
      }
    });
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

TEST(Damaged, EveryFileEndsInTheMessageOrAModel) {
  const std::vector<Case> cases = DamagedCases();
  // Eight seeds with six cuts and twelve flips each, and the edits.
  ASSERT_EQ(cases.size(), 8u * 18 + 28);
  const std::vector<Outcome> outcomes = RunAll(cases);
  size_t written = 0, refused = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ToolRun& run = outcomes[i].run;
    if (run.exit_code == 0) {
      ++written;
      EXPECT_EQ(outcomes[i].output.compare(0, 2, "MM"), 0) << "no model written";
      EXPECT_EQ(run.OutLines().size(), 2u) << run.out;
    } else if (run.exit_code == 1) {
      ++refused;
      EXPECT_EQ(run.err.rfind("spin3ds-convert: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_EQ(outcomes[i].output, "keep me");
    } else {
      ADD_FAILURE() << "exit code " << run.exit_code << ": " << run.err;
    }
  }
  EXPECT_EQ(written + refused, cases.size());
}

// A file that stops short of what it declares is refused with what was
// missing, never converted from what the import library made of the rest;
// one that makes the library loop or crash ends at once in words to act on.
TEST(Damaged, FilesShortOfWhatTheyDeclareAreRefusedSayingWhatIsMissing) {
  const Shape ball = Icosphere(1);  // 42 vertices, 80 faces
  const std::string ply = Ply(ball, false), ply_binary = Ply(ball, true);
  const std::string stl_binary = StlBinary(ball);
  const std::string three_ds = Bytes(models::ThreeDs(models::Scaled(ball, 100), "BALL"));
  const size_t faces_at = ply_binary.find("end_header\n") + 11 + 42 * 12;
  const struct {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"two-thirds.ply", ply.substr(0, ply.size() * 2 / 3),
       "two-thirds.ply looks damaged or cut short: its header declares 42 vertices and 80 faces; "
       "it holds 42 and "},
      {"half.ply", ply.substr(0, ply.size() / 2), "it holds 33 and 0\n"},
      // Cut where a face record ends: no byte of the last one is there.
      {"records.ply", ply_binary.substr(0, faces_at + 40 * 13), "it holds 42 and 40\n"},
      {"corner.ply", Swapped(ply, "\n3 ", "\n3 500 "),
       "corner.ply looks damaged or cut short: face 1 names vertex 500, past its 42 vertices"},
      {"corner-binary.ply", Overwritten(ply_binary, "end_header\n", 11 + 42 * 12 + 1, U32(42)),
       "face 1 names vertex 42, past its 42 vertices"},
      {"header.ply", ply.substr(0, 60),
       "header.ply looks damaged or cut short: its header has no end"},
      {"short.stl", stl_binary.substr(0, stl_binary.size() - 50),
       "it declares 80 triangles; it holds 79"},
      {"short.3ds", three_ds.substr(0, three_ds.size() / 2), "its main chunk declares"},
      {"cut.stl", Stl(ball).substr(0, Stl(ball).size() * 7 / 10),
       "cut.stl looks damaged or cut short: it does not end with endsolid"},
      {"cut.obj", Obj(ball) + "f 1 2",
       "cut.obj looks damaged or cut short: its last line stops inside a statement (\"f 1 2\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    folder.Put(c.name, c.bytes);
    const ToolRun run = Convert(folder, c.name);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_FALSE(folder.Has("OBJMODEL.3DS"));
  }
  Folder folder;
  folder.Put("inside/ball.obj", Obj(ball));
  const ToolRun run = Convert(folder, "inside");
  EXPECT_EQ(run.err, "spin3ds-convert: inside is a folder\n");
}

// A binary PLY of the ball whose face lists count their corners in the
// type given (8 bytes wide for a double).
std::string CountTypedPly(const std::string& count_type, const std::string& count) {
  const Shape ball = Icosphere(1);
  std::string bytes = Ply(ball, true);
  const size_t data = bytes.find("end_header\n") + 11;
  std::string out = Swapped(bytes.substr(0, data), "list uchar", "list " + count_type);
  out += bytes.substr(data, 42 * 12);
  for (size_t f = data + 42 * 12; f + 13 <= bytes.size(); f += 13)
    out += count + bytes.substr(f + 1, 12);
  return out;
}

std::string F64(double value) {
  std::string bytes(8, '\0');
  std::memcpy(&bytes[0], &value, 8);
  return bytes;
}

// The checks run in the converter itself, outside the isolated reader, on
// whatever the file says: each case ends in its line (or none for a whole
// file) without reading past the bytes, which the sanitizer build watches.
TEST(Damaged, DeclaredSizeChecksTakeNoCountOnTrust) {
  const Shape ball = Icosphere(1);
  const std::string stl = Stl(ball), obj = Obj(ball);
  const std::string wide = CountTypedPly("double", F64(3));
  const struct {
    const char* name;
    const char* extension;
    std::string bytes;
    const char* said;  // a part of the line; empty for a whole file
  } cases[] = {
      {"double counts", "ply", wide, ""},
      // Its bits, taken as a whole number, times the 4 bytes of an int
      // wrap to 4.
      {"double count whose bits wrap a product", "ply",
       Overwritten(wide, "end_header\n", 11 + 42 * 12, U32(1) + U32(0x40000000)),
       "it holds 42 and 0"},
      {"double count too large", "ply",
       Overwritten(wide, "end_header\n", 11 + 42 * 12, F64(4.6116860184273879e18)),
       "it holds 42 and 0"},
      {"double count not whole", "ply", Overwritten(wide, "end_header\n", 11 + 42 * 12, F64(2.5)),
       "it holds 42 and 0"},
      {"8-byte integer count past the end", "ply", CountTypedPly("int64", std::string(8, '\xff')),
       ""},  // not a PLY type: the library's
      {"negative int count", "ply", CountTypedPly("int", U32(0xffffffff)), "it holds 42 and 0"},
      {"element count past 2^63", "ply",
       Swapped(Ply(ball, true), "vertex 42", "vertex 99999999999999999999"), ""},
      {"stl whole", "stl", stl, ""},
      {"stl whole, blanks after endsolid", "stl", stl + "\n\n  \n", ""},
      {"stl cut", "stl", stl.substr(0, stl.size() * 7 / 10), "it does not end with endsolid"},
      {"stl header only", "stl", "solid x\n", "it does not end with endsolid"},
      {"binary stl header cut", "stl", StlBinary(ball).substr(0, 50),
       "its header needs 84 bytes; it holds 50"},
      {"obj whole", "obj", obj, ""},
      {"obj without a last newline", "obj", obj.substr(0, obj.size() - 1), ""},
      {"obj cut in a face", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2",
       "its last line stops inside"},
      {"obj cut after a slash", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3/", "(\"f 1 2 3/\")"},
      {"obj cut in a vertex", "obj", "v 0 0 0\nv 1 0", "(\"v 1 0\")"},
      {"obj cut in an exponent", "obj", "v 0 0 0\nv 1 0 1e", "(\"v 1 0 1e\")"},
      {"obj cut in a keyword", "obj", "v 0 0 0\nuse", "(\"use\")"},
      {"obj ends in a comment", "obj", "v 0 0 0\n# made by", ""},
      {"obj ends in a word of its own", "obj", "v 0 0 0\ncstype bezier", ""},
      {"3ds cut", "3ds", Bytes(models::ThreeDs(ball)).substr(0, 100), "its main chunk declares"},
      {"glb length past the end", "glb", "glTF" + U32(2) + U32(1000) + U32(4) + "JSON{}  ",
       "its header declares 1000 bytes; it holds 24"},
      {"glb chunk past the end", "glb", "glTF" + U32(2) + U32(24) + U32(0xfffffff0) + "JSON{}  ",
       "its chunk at byte 12 declares 4294967280 bytes; it holds 4"},
      {"glb whole", "glb", "glTF" + U32(2) + U32(20) + U32(0) + "JSON", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = convert::MissingFromBytes(c.extension, c.bytes);
    if (*c.said == '\0')
      EXPECT_EQ(said, "");
    else
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace convert_test
