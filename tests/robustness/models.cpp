// The valid models of the sweeps and the fuzzer's seeds, written chunk by
// chunk so every one says what it is made of.
#include "tests/robustness/models.h"

#include "tools/3ds_writer/writer.h"

namespace robust {
namespace {

using tds::Face;
using tds::Vertex;
using tds::Writer;

const std::vector<Vertex> kTetra = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
const std::vector<Face> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

std::vector<Vertex> Cube(float half) {
  std::vector<Vertex> v;
  for (int i = 0; i < 8; ++i)
    v.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
  return v;
}

const std::vector<Face> kCubeFaces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                      {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                      {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};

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
    w.Object("second").Mesh().FaceList({{0, 1, 2}}).VertexList({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}).End();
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
    w.Object("").Mesh().Begin(tds::VERTICES).U16(0).End().Begin(tds::FACES).U16(0).End().End().End();
    w.Object(std::string(300, 'n')).Mesh().Begin(tds::VERTICES).U16(0x8000).End();
    w.VertexList(kTetra).FaceList(kTetraFaces, "Mat").End().End();
    w.End().End();
    models.push_back(Build("odd_lists", w));
  }
  {
    // Coordinates at the edge of the world's range: 80.2 gives 400.
    Writer w;
    w.Main().Editor().Object("Edge").Mesh();
    w.VertexList({{80.2f, -80.2f, 0}, {-80.2f, 80.2f, 1e-30f}, {0, 0, 80.0f}, {-0.0f, 1.0f, -1.0f}});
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
    w.Object("B").Mesh().FaceList(f).VertexList(v).End().Mesh().VertexList({{1, 2, 3}}).FaceList({{0, 0, 0}});
    w.End().End().End().End();
    models.push_back(Build("capacity_split", w));
  }
  return models;
}

}  // namespace robust
