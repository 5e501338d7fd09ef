// What cannot drift in a conversion's likeness: a box keeps its hard
// edges, the file's normals say which edges are hard, a model the program would show as a speck is
// fitted while the bundled one is not, the measure tells a mesh from a wrong one, and the page's
// steps write the same bytes and words as the native converter.
#include <gtest/gtest.h>

#include <string>

#include "convert/convert.h"
#include "convert/import.h"
#include "convert/pipeline.h"
#include "frontends/web/page_fit.h"
#include "tests/convert/runs.h"
#include "tools/modelgen/kinds.h"
#include "tools/modelgen/shapes.h"

namespace convert_test {
namespace {

convert::Mesh AsMesh(const models::Shape& shape) {
  convert::Mesh mesh;
  for (const auto& v : shape.vertices)
    for (double c : v) mesh.xyz.push_back(static_cast<float>(c));
  for (const auto& f : shape.faces)
    for (int c : f) mesh.corners.push_back(static_cast<uint32_t>(c));
  return mesh;
}

TEST(Fidelity, BoxKeepsItsHardEdgesWithTwentyFourVertices) {
  Folder folder;
  folder.Put("box.stl", models::Stl(models::Box({5, 5, 5}, {2, 3, 4})));
  const ToolRun run = Convert(folder, "box.stl");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Shown shown = Show(folder);
  ASSERT_TRUE(shown.loaded) << shown.said;
  EXPECT_EQ(shown.vertices.size(), 24u);
  EXPECT_EQ(shown.faces.size(), 12u);
}

// The file's normals decide where the vertices split, as far as the
// vertex limit allows; without them the angle decides (60 vertices for the
// icosahedron, whose faces meet at 42 degrees, and 42 for the icosphere).
TEST(Fidelity, TheFilesNormalsSayWhichEdgesAreHard) {
  const struct {
    const char* name;
    models::Shape shape;
    bool flat;
    size_t vertices;
  } cases[] = {
      {"icosahedron given smooth normals", models::Icosphere(0), false, 12},
      {"icosphere given flat normals", models::Icosphere(1), true, 240},
      {"box given flat normals", models::Box({0, 0, 0}, {3, 2, 1}), true, 24},
      // Flat, it would need 960 vertices: the angle decides instead.
      {"finer icosphere given flat normals", models::Icosphere(2), true, 162},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    folder.Put("model.obj", models::ObjWithNormals(c.shape, c.flat));
    const ToolRun run = Convert(folder, "model.obj");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Shown shown = Show(folder);
    ASSERT_TRUE(shown.loaded) << shown.said;
    EXPECT_EQ(shown.vertices.size(), c.vertices);
    EXPECT_EQ(shown.faces.size(), c.shape.faces.size());
  }
}

TEST(Fidelity, MeasureKnowsTheSameShapeFromAnotherAndAnInsideOut) {
  const convert::Mesh sphere = AsMesh(models::Icosphere(3));
  const convert::Picture picture = convert::Draw(sphere, 128);
  EXPECT_GT(picture.FrontShare(), 0.99);
  const convert::Likeness same = convert::Compare(picture, sphere);
  for (double overlap : same.outline) EXPECT_DOUBLE_EQ(overlap, 1);
  // A flat slab is a square from one side, a thin band from the others.
  const convert::Likeness slab =
      convert::Compare(picture, AsMesh(models::Box({0, 0, 0}, {2, 2, 0.2})));
  EXPECT_LT(slab.Worst(), 0.3);
  const convert::Likeness inside =
      convert::Compare(picture, AsMesh(models::Reversed(models::Icosphere(3))));
  EXPECT_LT(inside.front, 0.01);
  // Turned a quarter about z, a long box only matches when turns are tried.
  const convert::Picture along_x = convert::Draw(AsMesh(models::Box({0, 0, 0}, {4, 1, 2})), 128);
  const convert::Mesh along_y = AsMesh(models::Box({0, 0, 0}, {1, 4, 2}));
  EXPECT_LT(convert::Compare(along_x, along_y).Worst(), 0.5);
  EXPECT_DOUBLE_EQ(convert::Compare(along_x, along_y, true).Worst(), 1);
}

TEST(Fidelity, SpeckTheProgramTakesIsFittedAndTheBundledModelIsNot) {
  Folder folder;
  folder.Put("rock.3ds", models::ThreeDs(models::Box({0, 0, 0}, {2, 2, 2})));
  EXPECT_FALSE(convert::TakenAsIs(folder.Path("rock.3ds")));
  const convert::Served served = convert::ServeModel(folder.Path("rock.3ds"));
  ASSERT_TRUE(served.ok) << served.line;
  EXPECT_TRUE(served.converted);
  EXPECT_EQ(served.line.rfind("rock.3ds: the program takes it but shows it ", 0), 0u)
      << served.line;
  EXPECT_NE(served.line.find(" rows high; scaled to fit"), std::string::npos) << served.line;
  EXPECT_TRUE(convert::TakenAsIs(std::string(SPIN3DS_SOURCE_DIR) + "/models/default/OBJMODEL.3DS"));
}

// The page's steps, compiled natively, on the triangles the native import
// read: the same file and the same words as the native converter.
TEST(Fidelity, PageStepsWriteTheSameBytesAsTheConverter) {
  Folder folder;
  for (const models::Kind& kind : models::Kinds()) {
    SCOPED_TRACE(kind.name);
    folder.Put(kind.name, kind.bytes);
    const std::string path = folder.Path(kind.name);
    const convert::Converted native = convert::Convert(path, convert::Options());
    ASSERT_TRUE(native.ok) << native.error;
    const convert::Import read = convert::ImportFile(path, convert::Limits());
    ASSERT_TRUE(read.ok) << read.error;
    const page::PageFit fit =
        page::FitTriangles(read.mesh.xyz.data(), int(read.mesh.VertexCount()),
                           read.mesh.corners.data(), int(read.mesh.FaceCount()));
    ASSERT_TRUE(fit.ok) << fit.error;
    EXPECT_TRUE(fit.file == native.file);
    EXPECT_EQ(kind.name + ": " + fit.outcome, native.summary);
  }
}

}  // namespace
}  // namespace convert_test
