// The converter runs as a subprocess; the program's loader, transform and
// facing test run on the virtual PC, in a body that reports what they did.
#include "tests/convert/runs.h"

#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <numeric>
#include <sstream>

#include "convert/verify.h"
#include "driver/scene.h"
#include "loader/loader.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "render/raster.h"
#include "render/tables.h"
#include "render/transform.h"

namespace convert_test {
namespace {

// The body runs in a child process that starts as a copy of the test.
std::string ShownName;

struct Point {
  double x, y, z;
};

Point Minus(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Cross(Point a, Point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// This frame's three rotations in real numbers, in the transform's order.
Point Rotate(Point p) {
  const double s = 32767.0;
  const double x1 = p.x * CosXY / s - p.y * SinXY / s;
  const double y1 = p.x * SinXY / s + p.y * CosXY / s;
  const double y2 = y1 * CosYZ / s - p.z * SinYZ / s;
  const double z1 = y1 * SinYZ / s + p.z * CosYZ / s;
  return {x1 * CosXZ / s - z1 * SinXZ / s, y2, x1 * SinXZ / s + z1 * CosXZ / s};
}

// The eye, 800 units before the centre along the depth axis, carried back
// into model space (the rotation's inverse is its transpose).
Point EyeInModel() {
  const Point x = Rotate({1, 0, 0}), y = Rotate({0, 1, 0}), z = Rotate({0, 0, 1});
  return {-800 * x.z, -800 * y.z, -800 * z.z};
}

// Connected pieces of the mesh: each vertex's piece number.
std::vector<int> Pieces() {
  std::vector<int> parent(VertexCount);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (uint16_t f = 0; f < FaceCount; ++f) {
    parent[root(Faces[f].Vertex2)] = root(Faces[f].Vertex1);
    parent[root(Faces[f].Vertex3)] = root(Faces[f].Vertex1);
  }
  std::vector<int> piece(VertexCount);
  for (int v = 0; v < VertexCount; ++v) piece[v] = root(v);
  return piece;
}

void JudgeFrame(const std::vector<int>& piece, int& judged, int& agreed, int& drawn) {
  std::vector<Point> at(VertexCount);
  std::vector<Point> centre(VertexCount, {0, 0, 0});
  std::vector<int> members(VertexCount, 0);
  for (int v = 0; v < VertexCount; ++v) {
    at[v] = {double(ModelVertices[v].X), double(ModelVertices[v].Y), double(ModelVertices[v].Z)};
    Point& c = centre[piece[v]];
    c = {c.x + at[v].x, c.y + at[v].y, c.z + at[v].z};
    ++members[piece[v]];
  }
  for (int p = 0; p < VertexCount; ++p)
    if (members[p])
      centre[p] = {centre[p].x / members[p], centre[p].y / members[p], centre[p].z / members[p]};
  const Point eye = EyeInModel();
  for (uint16_t f = 0; f < FaceCount; ++f) {
    const FaceRecord& face = Faces[f];
    const Point& a = at[face.Vertex1];
    const Point& b = at[face.Vertex2];
    const Point& c = at[face.Vertex3];
    const Point mid = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    // On a convex piece the outside of a face is the side away from the
    // piece's centre, whatever order its corners come in.
    Point out = Cross(Minus(b, a), Minus(c, a));
    if (Dot(out, Minus(mid, centre[piece[face.Vertex1]])) < 0) out = {-out.x, -out.y, -out.z};
    const Point toward = Minus(eye, mid);
    const double cosine = Dot(out, toward) / std::sqrt(Dot(out, out) * Dot(toward, toward));
    const bool shown = FacingTest(face.Vertex1, face.Vertex2, face.Vertex3);
    drawn += shown;
    // Nearly edge-on faces are left to the rounding of the screen positions.
    if (!(std::fabs(cosine) >= 0.1)) continue;
    ++judged;
    agreed += shown == (cosine > 0);
  }
}

void ShowBody() {
  LoaderInit();
  snprintf(ObjectNameFilter[0], sizeof ObjectNameFilter[0], "*");
  ObjectNameFilter[1][0] = '\0';
  if (!LoadModel(ShownName.c_str(), DIVFACTOR, Faces, ARRAY_MAXFACES, ModelVertices,
                 ARRAY_MAXCOORDS, FaceCount, VertexCount))
    pc::Exit(0);
  pc::WriteLine("loaded");
  for (uint16_t i = 0; i < VertexCount; ++i)
    convert::SayLine("v %d %d %d", ModelVertices[i].X, ModelVertices[i].Y, ModelVertices[i].Z);
  for (uint16_t i = 0; i < FaceCount; ++i)
    convert::SayLine("f %u %u %u", Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
  // The start angles InitShading sets, without touching the display.
  BuildSineTable();
  AngleXY = 0;
  AngleYZ = 0;
  AngleXZ = 128;
  const std::vector<int> piece = Pieces();
  int judged = 0, agreed = 0, drawn = 0, frames = 0, rows = 0, columns = 0;
  for (int frame = 1; frame <= 512; ++frame) {
    AdvanceAngles();
    TransformVertices();
    for (int v = 0; v < VertexCount; ++v) {
      rows = std::max(rows, std::abs(ViewVertices[v].ScreenY - 100));
      columns = std::max(columns, std::abs(ViewVertices[v].ScreenX - 160));
    }
    if (frame % 37 == 1) {
      JudgeFrame(piece, judged, agreed, drawn);
      ++frames;
    }
  }
  convert::SayLine("judged %d %d %d %d", judged, agreed, drawn, frames);
  convert::SayLine("reach %d %d", rows, columns);
  pc::Exit(0);
}

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

ToolRun Convert(const Folder& folder, const std::string& arguments) {
  return support::RunIn(folder.path(),
                        "'" SPIN3DS_BINARY_DIR "/frontends/convert/spin3ds-convert' " + arguments);
}

Shown Show(const Folder& folder, const std::string& name) {
  ShownName = name;
  vpc::Config config;
  config.root_dir = folder.path();
  config.isolate = true;
  const vpc::RunResult run = vpc::Machine(config).Run(ShowBody);
  Shown shown;
  std::istringstream lines(run.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line.substr(line.find(' ') + 1));
    std::array<int, 3> v;
    if (line == "loaded") {
      shown.loaded = true;
    } else if (Starts(line, "v ") && in >> v[0] >> v[1] >> v[2]) {
      shown.vertices.push_back(v);
    } else if (Starts(line, "f ") && in >> v[0] >> v[1] >> v[2]) {
      shown.faces.push_back(v);
    } else if (Starts(line, "judged ")) {
      in >> shown.judged >> shown.agreed >> shown.drawn >> shown.frames;
    } else if (Starts(line, "reach ")) {
      in >> shown.row_reach >> shown.column_reach;
    } else if (!shown.loaded) {
      shown.said += line;
    }
  }
  return shown;
}

}  // namespace convert_test
