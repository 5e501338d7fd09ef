// The fixture files, written chunk by chunk so every one says what it is
// made of.
#include "tools/modelgen/fixtures.h"

#include <cstdio>
#include <cstdlib>

#include "tools/3ds_writer/writer.h"
#include "tools/modelgen/shapes.h"

namespace models {
namespace {

using tds::Face;
using tds::Vertex;
using tds::Writer;

const std::vector<Vertex> kTetra = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
const std::vector<Face> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

std::vector<Vertex> Cube(float half) {
  return Vertices(Box({0, 0, 0}, {2.0 * half, 2.0 * half, 2.0 * half}));
}

const std::vector<Face> kCubeFaces = Faces(Box({0, 0, 0}, {1, 1, 1}));

// Writes a box as an object of its own, its faces given a material.
void BoxObject(Writer& w, const std::string& name, std::array<double, 3> centre,
               std::array<double, 3> size) {
  const Shape box = Box(centre, size);
  w.Object(name).Mesh().VertexList(Vertices(box)).FaceList(Faces(box), "Grey").End().End();
}

Model Build(const std::string& name, Writer& w) { return {name, w.Data()}; }

// A grid of (n + 1) x (m + 1) vertices and 2nm faces in the plane z = 0.
void Grid(int n, int m, std::vector<Vertex>& v, std::vector<Face>& f) {
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i)
      v.push_back({-70.0f + 140.0f * i / n, -70.0f + 140.0f * j / m, 3.0f * ((i + j) % 5)});
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      uint16_t a = static_cast<uint16_t>(j * (n + 1) + i);
      uint16_t b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + n + 1);
      f.push_back({a, c, b});
      f.push_back({b, c, static_cast<uint16_t>(c + 1)});
    }
}

}  // namespace

std::vector<Model> SmallModels() {
  std::vector<Model> models;
  {
    Writer w;
    w.Main().Editor().Object("Tetra").Mesh().VertexList(kTetra).FaceList(kTetraFaces);
    w.End().End().End().End();
    models.push_back(Build("vertices_first", w));
  }
  {
    Writer w;
    w.Main().Editor().Object("Tetra").Mesh().FaceList(kTetraFaces).VertexList(kTetra);
    w.End().End().End().End();
    models.push_back(Build("faces_first", w));
  }
  {
    // Everything an exporter writes around a mesh: materials, a face
    // material behind the face records, a light, a camera, unknown chunks at
    // every level, and the keyframer after the editor.
    Writer w;
    w.Main().Chunk(0x0002, {3, 0, 0, 0}).Editor().Chunk(0x3D3E, {3, 0, 0, 0});
    w.Material("Green").Material("Red");
    w.Object("Lamp").Light({10, 20, 30}).End();
    w.Object("Eye").Camera({0, 0, -50}, {0, 0, 0}).End();
    w.Object("Box").Chunk(0x4010).Mesh().Chunk(0x4140, {0, 0, 0, 0});
    w.VertexList(Cube(20)).FaceList(kCubeFaces, "Green").Chunk(0x4160, std::vector<uint8_t>(48, 0));
    w.End().End();
    w.End();
    w.Keyframer().Chunk(0xB00A, {5, 0}).End();
    w.End();
    models.push_back(Build("exporter_chunks", w));
  }
  {
    // Two objects, the second with two meshes: faces are shifted by the
    // vertices stored before their mesh.
    Writer w;
    w.Main().Editor();
    w.Object("First").Mesh().VertexList(kTetra).FaceList(kTetraFaces).End().End();
    w.Object("second")
        .Mesh()
        .FaceList({{0, 1, 2}})
        .VertexList({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}})
        .End();
    w.Mesh().VertexList(Cube(5)).FaceList(kCubeFaces).End().End();
    w.End().End();
    models.push_back(Build("several_meshes", w));
  }
  {
    // A keyframer inside the editor ends the editor walk: the object behind
    // it is never read; a second editor chunk is walked again.
    Writer w;
    w.Main().Editor().Object("Front").Mesh().VertexList(kTetra).FaceList(kTetraFaces).End().End();
    w.Keyframer().End();
    w.Object("Hidden").Mesh().VertexList(Cube(1)).FaceList(kCubeFaces).End().End();
    w.End();
    w.Editor().Object("Again").Mesh().VertexList(Cube(3)).FaceList(kCubeFaces).End().End().End();
    w.End();
    models.push_back(Build("keyframer_inside", w));
  }
  {
    // Empty and odd lists beside a good one: counts 0 and 8000h, an unnamed
    // object, a long name, and data the face list carries after its faces.
    Writer w;
    w.Main().Editor();
    w.Object("")
        .Mesh()
        .Begin(tds::VERTICES)
        .U16(0)
        .End()
        .Begin(tds::FACES)
        .U16(0)
        .End()
        .End()
        .End();
    w.Object(std::string(300, 'n')).Mesh().Begin(tds::VERTICES).U16(0x8000).End();
    w.VertexList(kTetra).FaceList(kTetraFaces, "Mat").End().End();
    w.End().End();
    models.push_back(Build("odd_lists", w));
  }
  {
    // Coordinates at the edge of the world's range: 80.2 gives 400.
    Writer w;
    w.Main().Editor().Object("Edge").Mesh();
    w.VertexList(
        {{80.2f, -80.2f, 0}, {-80.2f, 80.2f, 1e-30f}, {0, 0, 80.0f}, {-0.0f, 1.0f, -1.0f}});
    w.FaceList(kTetraFaces).End().End().End().End();
    models.push_back(Build("range_edge", w));
  }
  {
    // Faces that cross the screen borders and faces seen edge-on.
    Writer w;
    w.Main().Editor().Object("Wide").Mesh();
    w.VertexList({{-80, -5, 0}, {80, -5, 0}, {0, 80, 0}, {0, 0, 80}, {0, 0, -80}, {80, 80, 80}});
    w.FaceList({{0, 1, 2}, {2, 1, 0}, {0, 3, 4}, {1, 4, 5}, {3, 5, 2}, {0, 0, 0}, {5, 5, 1}});
    w.End().End().End().End();
    models.push_back(Build("borders", w));
  }
  return models;
}

std::vector<Model> LimitModels() {
  std::vector<Model> models;
  {
    // 801 vertices and 1201 faces: both arrays full to their last index.
    std::vector<Vertex> v;
    std::vector<Face> f;
    Grid(24, 31, v, f);  // 800 vertices, 1488 faces
    v.push_back({79, 79, 79});
    f.resize(1201);
    Writer w;
    w.Main().Editor().Object("Full").Mesh().VertexList(v).FaceList(f).End().End().End().End();
    models.push_back(Build("capacity", w));
  }
  {
    // The capacity reached over several objects and meshes.
    std::vector<Vertex> v;
    std::vector<Face> f;
    Grid(19, 19, v, f);  // 400 vertices, 722 faces
    Writer w;
    w.Main().Editor();
    w.Object("A").Mesh().VertexList(v).FaceList(f).End().End();
    f.resize(478);
    w.Object("B")
        .Mesh()
        .FaceList(f)
        .VertexList(v)
        .End()
        .Mesh()
        .VertexList({{1, 2, 3}})
        .FaceList({{0, 0, 0}});
    w.End().End().End().End();
    models.push_back(Build("capacity_split", w));
  }
  return models;
}

std::vector<Model> SceneFiles() {
  std::vector<Model> models;
  {
    Writer w;
    w.Main().Editor().Material("Grey");
    for (int i = 0; i < 9; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "Box%02d", i + 1);
      BoxObject(w, name, {7.0 * (i % 3 - 1), 7.0 * (i / 3 - 1), 4.0 * (i % 2 ? 1 : -1)},
                {6, 6, 12});
    }
    w.End().End();
    models.push_back(Build("nine_objects", w));
  }
  {
    Writer w;
    w.Main().Editor().Material("Grey");
    w.Object("Camera01").Camera({-24.75f, 45.875f, 10}, {0, 0, 0}).End();
    BoxObject(w, "Box01", {10, 10.5, -2}, {30, 30, 30});
    w.End();
    w.Keyframer().KeyframerHeader("scene", 100);
    w.Node(tds::CAMERA_NODE, "Camera01", -1, {-24.75f, 45.875f, 10});
    w.Node(tds::TARGET_NODE, "Camera01", -1, {0, 0, 0});
    w.Node(tds::OBJECT_NODE, "Box01", -1, {0, 0, 0});
    w.End().End();
    models.push_back(Build("camera_beside_mesh", w));
  }
  {
    Writer w;
    w.Main().Editor().Material("Grey");
    BoxObject(w, "Cube", {0.5, 0.5, 0.5}, {1, 1, 1});
    w.End();
    w.Keyframer().KeyframerHeader("scene", 0);
    w.Node(tds::OBJECT_NODE, "Cube", -1, {0, 0, 0});
    w.Node(tds::OBJECT_NODE, "Cube", -1, {3, 0, 0}, "Cube.1");
    w.End().End();
    models.push_back(Build("two_placements", w));
  }
  {
    Writer w;
    w.Main().Editor().Material("Grey");
    BoxObject(w, "Near", {0, 0, 0}, {2, 2, 2});
    BoxObject(w, "Left", {-806, 0, 0}, {100, 20, 20});
    BoxObject(w, "Right", {1177, 0, 0}, {100, 20, 20});
    BoxObject(w, "Up", {0, 300, 0}, {20, 20, 20});
    BoxObject(w, "Down", {0, -300, 5}, {20, 20, 20});
    w.End().End();
    models.push_back(Build("beyond_range", w));
  }
  models.push_back({"empty", {}});
  const std::string text = "no model here\n";
  models.push_back({"text", std::vector<uint8_t>(text.begin(), text.end())});
  return models;
}

std::vector<uint8_t> SceneFile(const std::string& name) {
  for (Model& m : SceneFiles())
    if (m.name == name) return m.bytes;
  std::fprintf(stderr, "no scene file named %s\n", name.c_str());
  std::abort();
}

}  // namespace models
