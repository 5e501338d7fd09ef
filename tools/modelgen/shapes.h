// Meshes made by code, and the files they are written as: 3DS for the
// program, OBJ, ASCII STL and glTF text for the converter. The bundled
// models, the benchmarks, the fuzzer's seeds and the tests all draw on it.
#pragma once
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "tools/3ds_writer/writer.h"

namespace models {

struct Shape {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> faces;  // counter-clockwise seen from outside
};

// A sphere of radius 1 about the origin from a subdivided icosahedron:
// 20 * 4^level faces (level 5: 20480).
Shape Icosphere(int level);
// A sphere about the origin with a fan at each pole and two triangles per
// quad between; `cubic` pushes it out onto the cube of the same radius.
Shape UvSphere(int segments, int rings, double radius, bool cubic = false);
// A tube of `sides` around the (2,3) torus knot, `segments` rings along it,
// reaching about `radius` from the origin.
Shape TorusKnot(int segments, int sides, double radius);
// A tube of radius `minor` about a circle of radius `major` in the z = 0
// plane, `segments` rings along it, `sides` around it, wound as the knot.
Shape Torus(int segments, int sides, double major, double minor);
// An axis-aligned box with the given centre and edge lengths: 8 vertices
// (bit 0 of the index is x, bit 1 y, bit 2 z), 12 faces.
Shape Box(std::array<double, 3> centre, std::array<double, 3> size);
// count unconnected small triangles scattered through a unit cube.
Shape TriangleSoup(int count);
// Every face with its corner order reversed: the inside becomes the front.
Shape Reversed(Shape shape);
// Every vertex times factor, then moved by offset.
Shape Scaled(Shape shape, double factor, std::array<double, 3> offset = {0, 0, 0});
// One small triangle more, then loose vertices up to 801: with a shape of
// 1200 faces the last records land at the highest indices the scene
// store has.
Shape AtCapacity(Shape shape);

// The shape as the 3DS writer's records, in single precision.
std::vector<tds::Vertex> Vertices(const Shape& shape);
std::vector<tds::Face> Faces(const Shape& shape);

// A whole 3DS file with one object holding the shape as one mesh.
std::vector<uint8_t> ThreeDs(const Shape& shape, const std::string& name = "Object");
std::string Obj(const Shape& shape);
// The same with a normal at every corner: each face's own when flat, else
// at each vertex the mean of its faces'.
std::string ObjWithNormals(const Shape& shape, bool flat);
// Every face on its own, the way STL stores them.
std::string Stl(const Shape& shape);
// The same in binary STL: an 80-byte header, the count, 50 bytes a face.
std::string StlBinary(const Shape& shape);
// PLY with float positions and a list of int corners per face, in ASCII or
// little-endian binary.
std::string Ply(const Shape& shape, bool binary);

// One glTF node: which mesh it places and where.
struct Placement {
  int mesh;
  std::array<double, 3> translation;
  std::array<double, 3> scale;
};
// A glTF 2.0 file with its buffer inline.
std::string Gltf(const std::vector<Shape>& meshes, const std::vector<Placement>& nodes);

}  // namespace models
