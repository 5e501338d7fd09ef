// The fixture writer itself, byte for byte: the other tests and the tools
// trust the lengths it fills in and the records it lays out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/folder.h"
#include "tools/3ds_writer/writer.h"

namespace {

TEST(Writer, NestedChunksGetTheirLengthsAndRecordsTheirLayout) {
  tds::Writer w;
  w.Main().Editor().Object("A").Mesh();
  w.VertexList({{1.0f, -2.0f, 0.5f}}).FaceList({{0, 1, 2, 7}});
  w.End().End().End().End();
  const std::vector<uint8_t> expected = {
      0x4D, 0x4D, 62,   0,    0,  0,          // main
      0x3D, 0x3D, 56,   0,    0,  0,          // editor
      0x00, 0x40, 50,   0,    0,  0, 'A', 0,  // object and its name
      0x00, 0x41, 42,   0,    0,  0,          // mesh
      0x10, 0x41, 20,   0,    0,  0, 1,   0,  // vertex list, count 1
      0,    0,    0x80, 0x3F, 0,  0, 0,   0xC0, 0, 0,
      0,    0x3F, 0x20, 0x41, 16, 0, 0,   0,    1, 0,  // face list, count 1
      0,    0,    1,    0,    2,  0, 7,   0};
  EXPECT_EQ(w.Data(), expected);
}

TEST(Writer, LengthsCanBeForcedAndFilesCut) {
  tds::Writer w;
  w.Main().RawChunk(0x1234, 0xFFFFFFFFu, {9}).Chunk(0x0002, {1, 2});
  w.EndWithLength(3).Truncate(17);
  const std::vector<uint8_t> expected = {0x4D, 0x4D, 3,    0, 0,    0,    0x34, 0x12, 0xFF,
                                         0xFF, 0xFF, 0xFF, 9, 0x02, 0x00, 8,    0};
  EXPECT_EQ(w.Data(), expected);
  EXPECT_THROW(w.End(), std::logic_error);
}

// Import libraries place objects by these records; the loader steps over them.
TEST(Writer, KeyframerHeaderAndNodesTheirLayout) {
  tds::Writer w;
  w.KeyframerHeader("S", 7).Node(tds::OBJECT_NODE, "A", -1, {1.0f, 0, 0}, "B");
  const std::vector<uint8_t> expected = {
      0x0A, 0xB0, 14, 0, 0, 0, 5,   0, 'S',  0,    7, 0, 0,    0,     // revision, scene, last frame
      0x02, 0xB0, 66, 0, 0, 0,                                        // object node
      0x10, 0xB0, 14, 0, 0, 0, 'A', 0, 0,    0,    0, 0, 0xFF, 0xFF,  // object, flags, no parent
      0x11, 0xB0, 8,  0, 0, 0, 'B', 0,                                // instance name
      0x20, 0xB0, 38, 0, 0, 0, 0,   0, 0,    0,    0, 0, 0,    0,    0, 0, 1, 0, 0,
      0,  // position track, one key
      0,    0,    0,  0, 0, 0, 0,   0, 0x80, 0x3F, 0, 0, 0,    0,    0, 0, 0, 0};  // frame 0: (1,
                                                                                   // 0, 0)
  EXPECT_EQ(w.Data(), expected);
}

TEST(Writer, MeshFileHoldsOneObject) {
  std::vector<uint8_t> file = tds::MeshFile({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, "Tri");
  tds::Writer w;
  w.Main().Editor().Object("Tri").Mesh();
  w.VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).FaceList({{0, 1, 2}});
  EXPECT_EQ(file, w.End().End().End().End().Data());
}

// Saving replaces a file whole or not at all: a save that cannot complete
// leaves what was there and no half-written file beside it.
TEST(Writer, SaveReplacesWholeOrLeavesTheOldFile) {
  support::TempFolder folder;
  folder.Put("OBJMODEL.3DS", "old");
  ASSERT_TRUE(tds::SaveBytes(folder.Path("OBJMODEL.3DS"), {'n', 'e', 'w'}));
  EXPECT_EQ(folder.Read("OBJMODEL.3DS"), "new");
  folder.Put("taken/inside", "kept");  // a folder where the file should go
  EXPECT_FALSE(tds::SaveBytes(folder.Path("taken"), {'x'}));
  EXPECT_EQ(folder.Read("taken/inside"), "kept");
  EXPECT_FALSE(folder.Has("taken.partial"));
  EXPECT_FALSE(folder.Has("OBJMODEL.3DS.partial"));
}

}  // namespace
