// The loader on the virtual PC: every message it can end with, coordinate
// scaling, capacities, the chunk walk over odd and broken files, and how
// faces of several meshes are numbered.
#include <gtest/gtest.h>

#include <limits>

#include "tests/loader/load_run.h"

namespace {

using loadtest::Job;
using loadtest::Load;
using loadtest::LoadedObjects;
using loadtest::Outcome;
using loadtest::SameFace;
using loadtest::WriteObject;
using tds::Face;
using tds::Vertex;
using tds::Writer;

const char NOT_3DS[] = "OBJMODEL.3DS is not a 3DS file.";
const char NO_MESH[] = "OBJMODEL.3DS holds no triangle mesh.";
const char TOO_EARLY[] = "OBJMODEL.3DS ends too early.";
const char TOO_MANY_VERTICES[] = "Too many coordinates. Increase ARRAY_MAXCOORDS constant.";
const char TOO_MANY_FACES[] = "Too many faces. Increase ARRAY_MAXFACES constant.";
const char RANGE[] = "Coordinates too large for world. Increase DIVFACTOR constant.";
const char MISSING_VERTEX[] = "Face refers to a missing vertex. Check the model file.";

const std::vector<Vertex> TRIANGLE = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// One object holding one mesh with these lists.
std::vector<uint8_t> MeshFile(const std::vector<Vertex>& vertices, const std::vector<Face>& faces) {
  Writer w;
  w.Main().Editor().Object("Box").Mesh();
  if (!vertices.empty()) w.VertexList(vertices);
  if (!faces.empty()) w.FaceList(faces);
  return w.End().End().End().End().Data();
}

// The loader said exactly this one line, first and with CR LF, and the
// program ended with exit code 0 without touching the display.
void ExpectOnlyMessage(const Outcome& o, const std::string& message) {
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_FALSE(o.video_mode_changed);
  EXPECT_FALSE(o.returned_true);
  ASSERT_EQ(o.messages, std::vector<std::string>{message}) << o.stdout_text;
  EXPECT_EQ(o.stdout_text.rfind(message + "\r\n", 0), 0u) << o.stdout_text;
}

void ExpectLoaded(const Outcome& o) {
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_FALSE(o.video_mode_changed);
  EXPECT_TRUE(o.returned_true) << o.stdout_text;
  EXPECT_TRUE(o.messages.empty()) << o.stdout_text;
}

// A file with one object "Box" that has a light, a camera and a mesh of
// two vertex records and two face records, and the offsets of the places a
// truncation can hit.
struct MarkedFile {
  std::vector<uint8_t> bytes;
  size_t name, light, camera, vertex_count, vertex_record, face_count, face_record;
};

MarkedFile Marked() {
  MarkedFile m;
  Writer w;
  w.Main().Editor().Begin(tds::OBJECT);
  m.name = w.Size();
  w.Name("Box");
  m.light = w.Size() + 6;
  w.Light({1, 2, 3});
  m.camera = w.Size() + 6;
  w.Camera({0, 0, -10}, {0, 0, 0});
  w.Mesh().Begin(tds::VERTICES);
  m.vertex_count = w.Size();
  m.vertex_record = w.Size() + 2 + 12;  // the second record
  w.U16(3);
  for (const Vertex& v : TRIANGLE) w.Float(v.x).Float(v.y).Float(v.z);
  w.End().Begin(tds::FACES);
  m.face_count = w.Size();
  m.face_record = w.Size() + 2 + 8;
  w.U16(2).U16(0).U16(1).U16(2).U16(0).U16(2).U16(1).U16(0).U16(0);
  m.bytes = w.End().End().End().End().End().Data();
  return m;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

struct MessageCase {
  const char* what;
  std::vector<uint8_t> file;
  std::string message;
  int vertices, faces;  // the counts when the program ended
};

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, OneLineAndTheCountsReached) {
  const MessageCase& c = GetParam();
  Outcome o = Load(c.file);
  ExpectOnlyMessage(o, c.message);
  EXPECT_EQ(o.vertex_count, c.vertices);
  EXPECT_EQ(o.face_count, c.faces);
}

std::vector<MessageCase> MessageCases() {
  MarkedFile m = Marked();
  std::vector<uint8_t> wrong_id = MeshFile(TRIANGLE, {{0, 1, 2}});
  wrong_id[0] = 0x4C;
  std::vector<Vertex> many(802, Vertex{0, 0, 0});
  Writer two_meshes;  // the second mesh's face shifted past every vertex
  two_meshes.Main().Editor().Object("A").Mesh().VertexList(TRIANGLE).FaceList({{0, 1, 2}});
  two_meshes.End().Mesh().FaceList({{0, 1, 2}}).End().End().End().End();
  return {
      {"first id not main", wrong_id, NOT_3DS, 0, 0},
      {"five bytes", Cut(wrong_id, 5), NOT_3DS, 0, 0},
      {"main header only", Cut(MeshFile(TRIANGLE, {{0, 1, 2}}), 6), NO_MESH, 0, 0},
      {"vertices but no face list", MeshFile(TRIANGLE, {}), NO_MESH, 3, 0},
      {"faces but no vertex list", MeshFile({}, {{0, 0, 0}}), NO_MESH, 0, 1},
      {"inside the object name", Cut(m.bytes, m.name + 3), TOO_EARLY, 0, 0},
      {"inside the light", Cut(m.bytes, m.light + 11), TOO_EARLY, 0, 0},
      {"inside the camera", Cut(m.bytes, m.camera + 31), TOO_EARLY, 0, 0},
      {"inside the vertex count", Cut(m.bytes, m.vertex_count + 1), TOO_EARLY, 0, 0},
      {"inside a vertex record", Cut(m.bytes, m.vertex_record + 11), TOO_EARLY, 1, 0},
      {"inside the face count", Cut(m.bytes, m.face_count + 1), TOO_EARLY, 3, 0},
      {"inside a face record", Cut(m.bytes, m.face_record + 7), TOO_EARLY, 3, 1},
      {"802 vertices", MeshFile(many, {{0, 1, 2}}), TOO_MANY_VERTICES, 801, 0},
      {"1202 faces", MeshFile(TRIANGLE, SameFace(1202)), TOO_MANY_FACES, 3, 1201},
      {"coordinate out of range", MeshFile({{0, 0, 100}}, {}), RANGE, 0, 0},
      {"face index past the vertices", MeshFile(TRIANGLE, {{0, 1, 3}}), MISSING_VERTEX, 3, 1},
      {"face of a mesh without vertices", two_meshes.Data(), MISSING_VERTEX, 3, 2},
  };
}

INSTANTIATE_TEST_SUITE_P(Loader, Messages, testing::ValuesIn(MessageCases()),
                         loadtest::CaseName<MessageCase>);

TEST(Loader, TheWholeFileIntactLoads) {
  Outcome o = Load(Marked().bytes);
  ExpectLoaded(o);
  EXPECT_EQ(o.vertices, (std::vector<std::array<int, 3>>{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}));
  EXPECT_EQ(o.faces, (std::vector<std::array<unsigned, 3>>{{0, 1, 2}, {2, 1, 0}}));
}

// Every coordinate divided by the single nearest 0.2, a little above 0.2,
// and truncated toward zero; -401 < quotient < 401 is accepted.
struct ScaleCase {
  float coordinate;
  int stored;  // 0 with message = the range message
  bool refused;
};

class Scaling : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scaling, AllThreeAxes) {
  const ScaleCase& c = GetParam();
  float v = c.coordinate;
  Outcome o = Load(MeshFile({{v, -v, v}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}}));
  if (c.refused) {
    ExpectOnlyMessage(o, RANGE);
    EXPECT_EQ(o.vertex_count, 0);
    return;
  }
  ExpectLoaded(o);
  ASSERT_EQ(o.vertices.size(), 3u);
  EXPECT_EQ(o.vertices[0], (std::array<int, 3>{c.stored, -c.stored, c.stored}));
}

const float INF = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Loader, Scaling,
    testing::Values(ScaleCase{1.0f, 4, false}, ScaleCase{-1.0f, -4, false},
                    ScaleCase{2.0f, 9, false}, ScaleCase{0.4f, 2, false}, ScaleCase{0.1f, 0, false},
                    ScaleCase{80.0f, 399, false}, ScaleCase{80.2f, 400, false},
                    ScaleCase{-80.2f, -400, false}, ScaleCase{80.20001f, 0, true},
                    ScaleCase{-80.20001f, 0, true}, ScaleCase{13107.2f, 0, true},
                    ScaleCase{1e30f, 0, true},
                    ScaleCase{std::numeric_limits<float>::quiet_NaN(), 0, true},
                    ScaleCase{INF, 0, true}, ScaleCase{-INF, 0, true}));

TEST(Loader, CapacityEdgesLoadWithTheLastRecordAtTheHighestIndex) {
  std::vector<Vertex> vertices(801, Vertex{0, 0, 0});
  vertices.back() = {1, 2, -1};
  std::vector<Face> faces = SameFace(1201);
  faces.back() = {800, 799, 0};
  Outcome o = Load(MeshFile(vertices, faces));
  ExpectLoaded(o);
  ASSERT_EQ(o.vertices.size(), 801u);
  ASSERT_EQ(o.faces.size(), 1201u);
  EXPECT_EQ(o.vertices[800], (std::array<int, 3>{4, 9, -4}));
  EXPECT_EQ(o.faces[1200], (std::array<unsigned, 3>{800, 799, 0}));
}

TEST(Loader, CapacityCountsAcrossObjects) {
  Writer w;
  w.Main().Editor();
  w.Object("A").Mesh().VertexList(std::vector<Vertex>(400, Vertex{0, 0, 0})).End().End();
  w.Object("B").Mesh().VertexList(std::vector<Vertex>(402, Vertex{0, 0, 0})).End().End();
  Outcome o = Load(w.End().End().Data());
  ExpectOnlyMessage(o, TOO_MANY_VERTICES);
  EXPECT_EQ(o.vertex_count, 801);
}

// Each mesh's faces count from its own first vertex, whichever list comes
// first inside the mesh.
TEST(Loader, FacesOfLaterMeshesAreShiftedByTheVerticesBefore) {
  std::vector<Vertex> four = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  Writer objects;  // two objects, the second with its faces first
  objects.Main().Editor();
  objects.Object("A").Mesh().VertexList(TRIANGLE).FaceList({{0, 1, 2}}).End().End();
  objects.Object("B").Mesh().FaceList({{0, 1, 2}, {3, 2, 1}}).VertexList(four).End().End();
  objects.End().End();
  Writer meshes;  // one object, two meshes, the first with its faces first
  meshes.Main().Editor().Object("A");
  meshes.Mesh().FaceList({{0, 1, 2}}).VertexList(TRIANGLE).End();
  meshes.Mesh().VertexList(four).FaceList({{0, 1, 2}, {3, 2, 1}}).End();
  meshes.End().End().End();
  for (const Writer* w : {&objects, &meshes}) {
    Outcome o = Load(w->Data());
    ExpectLoaded(o);
    EXPECT_EQ(o.vertices.size(), 7u);
    EXPECT_EQ(o.faces, (std::vector<std::array<unsigned, 3>>{{0, 1, 2}, {3, 4, 5}, {6, 5, 4}}));
  }
}

// Files whose walk steps over, stops at, or survives odd chunks; each row
// names the objects (built by WriteObject) that must end up loaded.
struct WalkCase {
  const char* what;
  std::vector<uint8_t> file;
  std::vector<int> loaded;  // empty: the no-mesh message
  int vertices;             // expected vertex count when loaded
};

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, LoadsExactlyTheReachableObjects) {
  const WalkCase& c = GetParam();
  Outcome o = Load(c.file);
  if (c.loaded.empty()) {
    ExpectOnlyMessage(o, NO_MESH);
    return;
  }
  ExpectLoaded(o);
  EXPECT_EQ(o.vertex_count, c.vertices);
  EXPECT_EQ(LoadedObjects(o), c.loaded);
}

// main { editor { object 0, <middle>, object 1 } } with the middle written
// by the caller.
template <typename Middle>
std::vector<uint8_t> Around(Middle middle) {
  Writer w;
  w.Main().Editor();
  WriteObject(w, 0);
  middle(w);
  WriteObject(w, 1);
  return w.End().End().Data();
}

// An object 0 with the given chunks in front of its mesh, then object 1.
template <typename Inside>
std::vector<uint8_t> InObject(Inside inside) {
  Writer w;
  w.Main().Editor().Object("A");
  inside(w);
  w.Mesh().VertexList({{0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}}).FaceList({{0, 1, 2}}).End();
  w.End();
  WriteObject(w, 1);
  return w.End().End().Data();
}

// An object 0 whose mesh starts with the given chunks, then object 1.
template <typename Inside>
std::vector<uint8_t> InMesh(Inside inside) {
  Writer w;
  w.Main().Editor().Object("A").Mesh();
  inside(w);
  w.VertexList({{0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}}).FaceList({{0, 1, 2}});
  w.End().End();
  WriteObject(w, 1);
  return w.End().End().Data();
}

size_t ObjectSize() {
  Writer w;
  WriteObject(w, 0);
  return w.Size();
}

std::vector<WalkCase> WalkCases() {
  Writer past_main;  // a keyframer at the top level, another editor behind main
  past_main.Main().Editor();
  WriteObject(past_main, 0);
  past_main.End().Keyframer().Chunk(0xB00A, {1, 2, 3}).End().End();
  past_main.Editor();
  WriteObject(past_main, 1);
  past_main.End();
  Writer empty_editor;  // a zero-length editor chunk ends the top level
  empty_editor.Main().RawChunk(tds::EDITOR, 0).Editor();
  WriteObject(empty_editor, 0);
  empty_editor.End().End();
  Writer long_object;  // the last object says it runs past the end
  long_object.Main().Editor();
  WriteObject(long_object, 0);
  long_object.Object("B").Mesh().VertexList({{1.5f, 0, 0}, {1.5f, 1, 0}, {1.5f, 0, 1}});
  long_object.FaceList({{0, 1, 2}}).End();
  long_object.EndWithLength(100000).EndWithLength(200000).EndWithLength(300000);

  return {
      {"keyframer inside the editor", Around([](Writer& w) { w.Keyframer().End(); }), {0}, 3},
      {"keyframer and editor past main", past_main.Data(), {0, 1}, 6},
      {"material in the editor", Around([](Writer& w) { w.Material("Red"); }), {0, 1}, 6},
      // Wrapped around, its end would be the start of object 0: loaded
      // again and again.
      {"wrapping length in the editor",
       Around([](Writer& w) { w.RawChunk(0x1234, 0u - static_cast<uint32_t>(ObjectSize())); }),
       {0},
       3},
      {"zero length editor chunk", empty_editor.Data(), {}, 0},
      {"object running past the file", long_object.Data(), {0, 1}, 6},
      {"light and camera in the object",
       InObject([](Writer& w) {
         w.Light({1, 2, 3}).Camera({1, 1, 1}, {0, 0, 0});
       }),
       {0, 1},
       6},
      {"short length in the object", InObject([](Writer& w) { w.RawChunk(0x4010, 3); }), {1}, 3},
      {"id below the object range", InObject([](Writer& w) { w.Chunk(0x4000); }), {1}, 3},
      {"id above the object range", InObject([](Writer& w) { w.Chunk(0x5000); }), {1}, 3},
      {"unknown ids in the object range",
       InObject([](Writer& w) {
         w.Chunk(0x4001, {9}).Chunk(0x4FFF, {9, 9});
       }),
       {0, 1},
       6},
      {"zero length in the mesh", InMesh([](Writer& w) { w.RawChunk(0x4150, 0); }), {1}, 3},
      {"id above the mesh range", InMesh([](Writer& w) { w.Chunk(0x4200); }), {1}, 3},
      {"face material in the mesh",
       InMesh(
           [](Writer& w) { w.FaceMaterial("Red", {0}).Chunk(0x4160, std::vector<uint8_t>(48)); }),
       {0, 1},
       6},
      {"empty lists in the mesh",
       InMesh([](Writer& w) { w.VertexList({}).FaceList({}); }),
       {0, 1},
       6},
      {"vertex count 0x8000 without records",
       InMesh([](Writer& w) { w.Begin(tds::VERTICES).U16(0x8000).End(); }),
       {0, 1},
       6},
      {"vertex count 0xFFFF with a record",
       InMesh(
           [](Writer& w) { w.Begin(tds::VERTICES).U16(0xFFFF).Float(9).Float(9).Float(9).End(); }),
       {0, 1},
       6},
      {"face list with a face material inside",
       InMesh([](Writer& w) {
         w.FaceList({{0, 1, 2}}, "Red");
       }),
       {0, 1},
       6},
      {"bytes after the face records",  // they look like a vertex list
       InMesh([](Writer& w) {
         w.Begin(tds::FACES).U16(1).U16(0).U16(1).U16(2).U16(0);
         w.U16(tds::VERTICES).U32(20).U16(1).Float(9).Float(9).Float(9).End();
       }),
       {0, 1},
       6},
  };
}

INSTANTIATE_TEST_SUITE_P(Loader, Walk, testing::ValuesIn(WalkCases()),
                         loadtest::CaseName<WalkCase>);

}  // namespace
