// Input meshes for the converter's tests, made by code and written in the
// formats the import library reads: OBJ, STL, PLY and glTF.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace convert_test {

struct Shape {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> faces;  // counter-clockwise seen from outside
};

// A sphere of radius 1 about the origin from a subdivided icosahedron:
// 20 * 4^level faces (level 5: 20480).
Shape Icosphere(int level);
// An axis-aligned box with the given centre and edge lengths: 8 vertices, 12 faces.
Shape Box(std::array<double, 3> centre, std::array<double, 3> size);
// count unconnected small triangles scattered through a unit cube.
Shape TriangleSoup(int count);
// Every face with its corner order reversed: the inside becomes the front.
Shape Reversed(Shape shape);

std::string Obj(const Shape& shape);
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

}  // namespace convert_test
