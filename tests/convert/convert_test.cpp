// spin3ds-convert end to end: meshes of several formats, sizes and windings
// become files the program loads, keeps on the screen and shows from the
// outside; bad inputs and bad options end with their exit codes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/convert/runs.h"
#include "tests/support/command.h"
#include "tests/support/real_files.h"
#include "tools/modelgen/fixtures.h"
#include "tools/modelgen/shapes.h"

namespace convert_test {
namespace {

using models::Box;
using models::Gltf;
using models::Icosphere;
using models::Obj;
using models::Reversed;
using models::Scaled;
using models::Stl;
using models::TriangleSoup;

int Reach(const Shown& shown, int axis) {
  int reach = 0;
  for (const auto& v : shown.vertices) reach = std::max(reach, std::abs(v[axis]));
  return reach;
}

// What every converted file must be: loaded by the program, within all
// three limits, and turning without leaving the 200 rows.
void ExpectFits(const Shown& shown) {
  ASSERT_TRUE(shown.loaded) << "the program said: " << shown.said;
  EXPECT_GE(shown.vertices.size(), 3u);
  EXPECT_LE(shown.vertices.size(), 801u);
  EXPECT_GE(shown.faces.size(), 1u);
  EXPECT_LE(shown.faces.size(), 1201u);
  for (int axis = 0; axis < 3; ++axis) EXPECT_LE(Reach(shown, axis), 400);
  EXPECT_LE(shown.row_reach, 99);
  EXPECT_LE(shown.column_reach, 159);
}

// Closed convex pieces: the facing test draws the faces on the side toward
// the eye and no others. Small faces close to edge-on can go either way once
// their corners are rounded to whole pixels, hence the allowance of one in
// two hundred; a mesh drawn from the inside gets nearly all of them wrong,
// one with an inside-out part a third or more.
void ExpectOutsideShown(const Shown& shown) {
  EXPECT_GT(shown.judged, 0);
  EXPECT_LE(shown.judged - shown.agreed, shown.judged / 200)
      << shown.judged - shown.agreed << " of " << shown.judged
      << " faces drawn from the wrong side";
}

// Writes the input into the folder and converts it, which must succeed
// with its two report lines.
ToolRun ConvertFile(const Folder& folder, const std::string& name, const std::string& bytes,
                    const std::string& arguments = "") {
  folder.Put(name, bytes);
  ToolRun run = Convert(folder, name + " " + arguments);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.OutLines().size(), 2u) << run.out;
  return run;
}

std::string Line(const ToolRun& run, size_t index) {
  const std::vector<std::string> lines = run.OutLines();
  return index < lines.size() ? lines[index] : "";
}

// The converted model of a closed input made of convex pieces: it fits and
// shows its outside.
Shown ShowClosed(const Folder& folder, const std::string& name = "OBJMODEL.3DS") {
  const Shown shown = Show(folder, name);
  ExpectFits(shown);
  ExpectOutsideShown(shown);
  return shown;
}

std::string WroteLine(const Shown& shown, const std::string& name) {
  return "wrote " + name + ": " + std::to_string(shown.vertices.size()) + " vertices, " +
         std::to_string(shown.faces.size()) + " faces, ";
}

TEST(Convert, DenseSphereBecomesARoundModelThatShowsItsOutside) {
  Folder folder;
  const ToolRun run =
      ConvertFile(folder, "sphere.obj", Obj(Scaled(Icosphere(5), 3.0, {10, -4, 2})));
  const Shown shown = ShowClosed(folder);
  // As many faces as the program holds, all on one sphere about the origin.
  EXPECT_GT(shown.faces.size(), 1150u);
  for (const auto& v : shown.vertices) {
    const double r = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    EXPECT_NEAR(r, 262, 10) << v[0] << ' ' << v[1] << ' ' << v[2];
  }
  // From 800 units away the eye sees (1 - 270 / 800) / 2 of a sphere of
  // radius 270, and the facing test draws that share of its faces.
  EXPECT_NEAR(double(shown.drawn) / (shown.frames * shown.faces.size()), 0.33, 0.03);
  EXPECT_EQ(Line(run, 0), "read sphere.obj: 1 mesh, 10242 vertices, 20480 faces");
  EXPECT_EQ(Line(run, 1).rfind(WroteLine(shown, "OBJMODEL.3DS"), 0), 0u) << Line(run, 1);
  EXPECT_NE(Line(run, 1).find("simplified"), std::string::npos);
  EXPECT_EQ(Line(run, 1).find("outward"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(Convert, InsideOutMeshIsTurnedOutward) {
  Folder folder;
  const ToolRun run = ConvertFile(folder, "inside-out.stl", Stl(Reversed(Icosphere(3))));
  ShowClosed(folder);
  EXPECT_NE(Line(run, 1).find("faces turned outward"), std::string::npos);
}

TEST(Convert, FarOffHugeCubeIsCentredAndScaledIntoRange) {
  Folder folder;
  const ToolRun run = ConvertFile(folder, "cube.stl", Stl(Box({1e5, -2e5, 5e4}, {4e5, 4e5, 4e5})));
  const Shown shown = ShowClosed(folder);
  // STL repeats the corners per face; they are joined again, nothing is
  // taken away, each corner is split for its three sides' hard edges, and
  // every corner lies 270 / sqrt(3) from the centre.
  EXPECT_EQ(shown.vertices.size(), 24u);
  EXPECT_EQ(shown.faces.size(), 12u);
  for (const auto& v : shown.vertices)
    for (int c : v) EXPECT_EQ(std::abs(c), 156);
  EXPECT_EQ(Line(run, 0), "read cube.stl: 1 mesh, 8 vertices, 12 faces");
  EXPECT_EQ(Line(run, 1).find("simplified"), std::string::npos);
}

TEST(Convert, SceneOfSeveralPlacedMeshesKeepsItsLayoutAndItsMirroredPart) {
  // A cube left, a mirrored copy of it right, a taller box in the middle.
  Folder folder;
  const ToolRun run = ConvertFile(
      folder, "scene.gltf",
      Gltf({Box({0, 0, 0}, {1, 1, 1}), Box({0, 0, 0}, {1, 2, 1})},
           {{0, {-3, 0, 0}, {1, 1, 1}}, {0, {3, 0, 0}, {-1, 1, 1}}, {1, {0, 0, 0}, {1, 1, 2}}}));
  const Shown shown = ShowClosed(folder);
  EXPECT_EQ(shown.vertices.size(), 72u);  // each box's corners split for its hard edges
  EXPECT_EQ(shown.faces.size(), 36u);
  // 3.5 units out to the side, 1 up and 1 deep.
  EXPECT_NEAR(double(Reach(shown, 0)) / Reach(shown, 1), 3.5, 0.1);
  EXPECT_NEAR(double(Reach(shown, 0)) / Reach(shown, 2), 3.5, 0.1);
  EXPECT_EQ(Line(run, 0), "read scene.gltf: 3 meshes, 24 vertices, 36 faces");
}

TEST(Convert, LooseTrianglesAreBroughtUnderTheVertexLimit) {
  // 2700 vertices on 900 faces: the face count fits, the vertices do not,
  // and no edge can be collapsed without tearing a triangle.
  Folder folder;
  folder.Put("soup.obj", Obj(TriangleSoup(900)));
  const ToolRun run = Convert(folder, "soup.obj");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectFits(Show(folder));
}

TEST(Convert, FacesWithCornersAtNoNumberAreLeftOut) {
  Folder folder;
  const std::string tetrahedron =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv nan 0 0\n"
      "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\nf 5 1 2\n";
  ConvertFile(folder, "tetrahedron.obj", tetrahedron);
  const Shown shown = ShowClosed(folder);
  EXPECT_EQ(shown.vertices.size(), 12u);  // every edge is a hard one
  EXPECT_EQ(shown.faces.size(), 4u);
}

TEST(Convert, LimitsCanBeSetLower) {
  Folder folder;
  ConvertFile(folder, "sphere.obj", Obj(Icosphere(3)),
              "small.3ds --max-faces 100 --max-vertices 40");
  const Shown shown = ShowClosed(folder, "small.3ds");
  EXPECT_LE(shown.faces.size(), 100u);
  EXPECT_LE(shown.vertices.size(), 40u);
  EXPECT_FALSE(folder.Has("OBJMODEL.3DS"));
}

// A 3DS file of a whole scene is refitted to the program's limits, or
// refused with code 1 when it holds no mesh at all.
void ExpectRefittedOrRefused(const std::string& path, int exit_code, bool closed_convex) {
  Folder folder;
  const ToolRun run = Convert(folder, "'" + path + "'");
  ASSERT_EQ(run.exit_code, exit_code) << run.err;
  if (exit_code != 0) {
    EXPECT_FALSE(folder.Has("OBJMODEL.3DS"));
    return;
  }
  const Shown shown = Show(folder);
  ExpectFits(shown);
  if (closed_convex) ExpectOutsideShown(shown);
}

TEST(Convert, ScenesAsModellingProgramsSaveThemAreRefittedOrRefused) {
  const struct {
    const char* name;
    int exit_code;
    bool closed_convex;
  } cases[] = {
      {"nine_objects", 0, true},   {"camera_beside_mesh", 0, true},
      {"two_placements", 0, true}, {"beyond_range", 0, false},
      {"empty", 1, false},         {"text", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder files;
    files.Put("scene.3ds", models::SceneFile(c.name));
    ExpectRefittedOrRefused(files.Path("scene.3ds"), c.exit_code, c.closed_convex);
  }
}

TEST(Convert, RealThreeDsFilesAreRefittedOrRefused) {
  SKIP_WITHOUT_REAL_FILES();
  const struct {
    const char* name;
    int exit_code;
    bool closed_convex;
  } cases[] = {
      {"fels.3ds", 0, false},
      {"test1.3ds", 0, false},
      {"RotatingCube.3DS", 0, true},
      {"CameraRollAnim.3ds", 0, false},
      {"cubes_with_alpha.3DS", 0, false},
      {"cube_two_instances.3ds", 0, false},
      {"empty.3ds", 1, false},
      {"wrong.3ds", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefittedOrRefused(support::RealFile(c.name), c.exit_code, c.closed_convex);
  }
}

TEST(Convert, InputsWithoutAModelEndWithOneLineAndCodeOne) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.obj", ""},
      {"noise.stl", std::string("\x93\x11\xfe\x00garbage\x7f\x80", 13) + std::string(300, '\xab')},
      {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n"},
      {"point.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"},
      {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 inf\nf 1 2 3\nf 2 3 4\n"},
      {"missing.obj", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    if (std::string(c.name) != "missing.obj") folder.Put(c.name, c.bytes);
    const ToolRun run = Convert(folder, c.name);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("spin3ds-convert: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_FALSE(folder.Has("OBJMODEL.3DS"));
  }
}

TEST(Convert, BadOptionsEndWithCodeTwoAndWriteNothing) {
  for (const char* arguments :
       {"", "cube.obj --bogus", "cube.obj --max-faces 0", "cube.obj --max-faces 1202",
        "cube.obj --max-vertices 802", "cube.obj --max-faces many", "cube.obj a.3ds b.3ds",
        "cube.obj --time-limit 0", "cube.obj --memory-limit 1"}) {
    SCOPED_TRACE(arguments);
    Folder folder;
    folder.Put("cube.obj", Obj(Box({0, 0, 0}, {1, 1, 1})));
    const ToolRun run = Convert(folder, arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err, "");
    EXPECT_FALSE(folder.Has("OBJMODEL.3DS"));
  }
  Folder folder;
  const ToolRun help = Convert(folder, "--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--force"), std::string::npos);
  EXPECT_NE(help.out.find("--time-limit"), std::string::npos);
  EXPECT_NE(help.out.find("--memory-limit"), std::string::npos);
}

// Everything a terminal gets from the converter run with all three
// standard streams on it.
std::string OnTerminal(const Folder& folder, const std::string& input) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    const char* tool = SPIN3DS_BINARY_DIR "/frontends/convert/spin3ds-convert";
    if (chdir(folder.path().c_str()) == 0) execl(tool, tool, input.c_str(), nullptr);
    _exit(127);
  }
  EXPECT_GT(child, 0);
  std::string screen;
  char buffer[4096];
  pollfd ready = {terminal, POLLIN, 0};
  // Reading fails once the converter has closed the terminal.
  for (ssize_t n; poll(&ready, 1, 120000) > 0 && (n = read(terminal, buffer, sizeof buffer)) > 0;)
    screen.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  return screen;
}

TEST(Convert, ProgressIsOneLineOnATerminalWipedBeforeTheReport) {
  Folder folder;
  folder.Put("sphere.obj", Obj(Icosphere(5)));
  const std::string screen = OnTerminal(folder, "sphere.obj");
  EXPECT_NE(screen.find("\rreading sphere.obj: 100%"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\rsimplifying to 1201 faces: pass 1"), std::string::npos) << screen;
  // The status is overwritten with spaces and the report starts where it did.
  EXPECT_NE(screen.find(" \rread sphere.obj: 1 mesh"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nwrote OBJMODEL.3DS: "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\n", screen.find("wrote ")), screen.size() - 1) << screen;
}

TEST(Convert, ExistingOutputIsReplacedOnlyWithForce) {
  Folder folder;
  folder.Put("cube.obj", Obj(Box({0, 0, 0}, {1, 1, 1})));
  folder.Put("OBJMODEL.3DS", "keep me");
  const ToolRun refused = Convert(folder, "cube.obj");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(folder.Read("OBJMODEL.3DS"), "keep me");

  const ToolRun forced = Convert(folder, "--force cube.obj");
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  ExpectFits(Show(folder));
}

TEST(Convert, TheProgramShowsTheResultTurning) {
  Folder folder;
  folder.Put("sphere.obj", Obj(Icosphere(5)));
  ASSERT_EQ(Convert(folder, "sphere.obj").exit_code, 0);
  ASSERT_EQ(
      support::RunIn(folder.path(), "timeout 60 '" SPIN3DS_BINARY_DIR
                                    "/frontends/record/spin3ds-record' --frames 8 --report r.json")
          .exit_code,
      0);
  const std::string report = folder.Read("r.json");
  // No loader message, and every frame shown before Esc ended the run.
  EXPECT_NE(report.find("\"stdout\": \"\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"frames\": 8"), std::string::npos) << report;
}

}  // namespace
}  // namespace convert_test
