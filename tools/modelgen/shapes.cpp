// Making meshes by code and writing them as 3DS, OBJ, STL, PLY and glTF.
#include "tools/modelgen/shapes.h"

#include <stdint.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

namespace models {
namespace {

// Divides by the length, so a zero vector would give NaN. Icosphere only passes corners and sums
// of two neighbouring corners, which are never zero.
std::array<double, 3> Unit(std::array<double, 3> v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / length, v[1] / length, v[2] / length};
}

// Packs three bytes into a 24-bit group and writes it as four 6-bit digits. A short last group is
// filled with zero bits and its unused digits become '=': the single byte 0x4D gives "TQ==". An
// empty buffer gives an empty string.
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = bytes[i] << 16;
    if (i + 1 < bytes.size()) group |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    text += digits[(group >> 18) & 63];
    text += digits[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return text;
}

// Copies the value's bytes in the host's own order, so the binary formats written through it rely
// on a little-endian host. T sets the field's width, which is why callers cast to the exact type
// the format stores.
template <typename T>
void Append(std::vector<uint8_t>& bytes, T value) {
  uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

}  // namespace

// Starts from the 12 corners and 20 faces of an icosahedron and cuts each face into four per
// round, pushing new vertices out to radius 1. Level 0 has 12 vertices, level 1 has 42 (one more
// per edge) and level 2 has 162.
Shape Icosphere(int level) {
  // The golden ratio: corners at 1 and t on two axes and 0 on the third make all the icosahedron's
  // edges equally long.
  const double t = (1 + std::sqrt(5.0)) / 2;
  Shape s;
  for (auto v : std::vector<std::array<double, 3>>{{-1, t, 0},
                                                   {1, t, 0},
                                                   {-1, -t, 0},
                                                   {1, -t, 0},
                                                   {0, -1, t},
                                                   {0, 1, t},
                                                   {0, -1, -t},
                                                   {0, 1, -t},
                                                   {t, 0, -1},
                                                   {t, 0, 1},
                                                   {-t, 0, -1},
                                                   {-t, 0, 1}})
    s.vertices.push_back(Unit(v));
  s.faces = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int round = 0; round < level; ++round) {
    // Remembers the vertex made for each edge. Two faces share an edge, and without this each
    // would add its own midpoint and the mesh would fall apart into unconnected faces. It starts
    // empty each round because every edge has been halved.
    std::map<std::pair<int, int>, int> middle;
    auto split = [&](int a, int b) {
      // Neighbouring faces run along their common edge in opposite directions, so the smaller
      // index goes first to give both the same key.
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      const auto& p = s.vertices[a];
      const auto& q = s.vertices[b];
      // p and q refer into the vector that grows here. The midpoint is worked out before push_back
      // can move the storage, and neither reference may be used afterwards.
      s.vertices.push_back(Unit({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
      return middle[key] = static_cast<int>(s.vertices.size()) - 1;
    };
    std::vector<std::array<int, 3>> finer;
    for (const auto& f : s.faces) {
      const int ab = split(f[0], f[1]), bc = split(f[1], f[2]), ca = split(f[2], f[0]);
      // Three corner triangles, then the middle one. Each keeps the turning direction of the face
      // it came from, so the winding survives every round.
      finer.push_back({f[0], ab, ca});
      finer.push_back({f[1], bc, ab});
      finer.push_back({f[2], ca, bc});
      finer.push_back({ab, bc, ca});
    }
    // Replaced only after the loop, which is still reading the old faces.
    s.faces = finer;
  }
  return s;
}

// Each index bit picks the low or high side of one axis: corner 5 is binary 101, so high x, low y,
// high z. Sizes should be positive, since a single negative one mirrors the box and turns its
// winding inward.
Shape Box(std::array<double, 3> centre, std::array<double, 3> size) {
  Shape s;
  for (int i = 0; i < 8; ++i)
    s.vertices.push_back({centre[0] + ((i & 1) ? 0.5 : -0.5) * size[0],
                          centre[1] + ((i & 2) ? 0.5 : -0.5) * size[1],
                          centre[2] + ((i & 4) ? 0.5 : -0.5) * size[2]});
  // Corner bit 0 is x, bit 1 y, bit 2 z; each side's two triangles run
  // counter-clockwise seen from outside.
  s.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},   // z- and z+
             {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},   // y- and y+
             {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};  // x- and x+
  return s;
}

Shape TriangleSoup(int count) {
  // A fixed seed, so repeated runs of one build give the same mesh.
  std::mt19937 random(8);
  std::uniform_real_distribution<double> place(0.0, 1.0), offset(-0.01, 0.01);
  Shape s;
  for (int i = 0; i < count; ++i) {
    // Braces evaluate their items from left to right, so the random numbers go to x, y and z in a
    // fixed order. The corners then lie within 0.01 of this point on each axis and may stick out
    // of the cube by that much.
    const std::array<double, 3> at = {place(random), place(random), place(random)};
    for (int k = 0; k < 3; ++k)
      s.vertices.push_back(
          {at[0] + offset(random), at[1] + offset(random), at[2] + offset(random)});
    s.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return s;
}

// Swapping two corners is enough to turn a triangle over: {0, 1, 2} becomes {0, 2, 1}. The shape
// is a copy, so the caller's stays as it was.
Shape Reversed(Shape shape) {
  for (auto& f : shape.faces) std::swap(f[1], f[2]);
  return shape;
}

// Gives 2 + (rings - 1) * segments vertices and 2 * segments * (rings - 1) faces: 8 segments and 4
// rings make 26 and 48. It needs at least 3 segments and 2 rings; with 2 rings both fans share the
// one ring and the middle loop does nothing.
Shape UvSphere(int segments, int rings, double radius, bool cubic) {
  const double pi = 3.14159265358979323846;
  Shape s;
  s.vertices.push_back({0, 0, radius});
  // Rings 0 and `rings` would shrink to the poles, which are single vertices of their own, so only
  // the rings between them are made here.
  for (int r = 1; r < rings; ++r) {
    const double theta = pi * r / rings;
    for (int k = 0; k < segments; ++k) {
      const double phi = 2 * pi * k / segments;
      const double p[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                           std::cos(theta)};
      // On the cube every coordinate stays within the radius.
      const double scale =
          cubic ? 1.0 / std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2])))
                : 1.0;
      s.vertices.push_back({radius * scale * p[0], radius * scale * p[1], radius * scale * p[2]});
    }
  }
  s.vertices.push_back({0, 0, -radius});
  const int bottom = static_cast<int>(s.vertices.size()) - 1;
  // Index 0 is the top pole, so ring 1 starts at 1. The remainder closes the ring: with 8 segments
  // at(2, 8) is 9, the same vertex as at(2, 0).
  auto at = [segments](int r, int k) { return 1 + (r - 1) * segments + k % segments; };
  for (int k = 0; k < segments; ++k) s.faces.push_back({0, at(1, k + 1), at(1, k)});
  for (int r = 1; r < rings - 1; ++r) {
    for (int k = 0; k < segments; ++k) {
      s.faces.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1)});
      s.faces.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k)});
    }
  }
  for (int k = 0; k < segments; ++k)
    s.faces.push_back({bottom, at(rings - 1, k), at(rings - 1, k + 1)});
  return s;
}

namespace {

// The faces of a closed tube of rings of sides vertices each, ring after
// ring, wound counter-clockwise seen from outside.
void TubeFaces(int segments, int sides, Shape* s) {
  // Both indices wrap, so the last ring joins the first and no end is left open. Vertices must be
  // stored ring by ring: with 6 sides, i = 2 and j = 5 give a = 17, b = 23, c = 18 and d = 12.
  for (int i = 0; i < segments; ++i) {
    const int i2 = (i + 1) % segments;
    for (int j = 0; j < sides; ++j) {
      const int j2 = (j + 1) % sides;
      const int a = i * sides + j, b = i2 * sides + j, c = i2 * sides + j2, d = i * sides + j2;
      s->faces.push_back({a, c, b});
      s->faces.push_back({a, d, c});
    }
  }
}

}  // namespace

// Places a ring of vertices across the curve at each step and leaves the joining to TubeFaces. The
// frame depends only on the curve's direction, so after a full turn it comes back to itself and
// the last ring meets the first without a twist.
Shape TorusKnot(int segments, int sides, double radius) {
  const double pi = 3.14159265358979323846;
  const double tube = 0.45;
  auto curve = [](double t, double* p) {
    const double r = 2.0 + std::cos(3 * t);
    p[0] = r * std::cos(2 * t);
    p[1] = r * std::sin(2 * t);
    p[2] = std::sin(3 * t);
  };
  // The curve gets at most 3 from the origin and the tube adds 0.45, so this scale keeps every
  // vertex within radius. A radius of 42 gives a scale of about 12.17 and a tube about 5.5 thick
  // from its centre line.
  const double scale = radius / (3.0 + tube);
  Shape s;
  for (int i = 0; i < segments; ++i) {
    const double t = 2 * pi * i / segments;
    double p[3], q[3];
    curve(t, p);
    // A point slightly further on gives the tangent by difference. Its length doesn't matter, as n
    // and b are divided by their own lengths below.
    curve(t + 1e-4, q);
    double tangent[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    // Frame: normal from the tangent and the knot's axis, binormal across.
    double n[3] = {tangent[1], -tangent[0], 0};
    double b[3] = {tangent[1] * n[2] - tangent[2] * n[1], tangent[2] * n[0] - tangent[0] * n[2],
                   tangent[0] * n[1] - tangent[1] * n[0]};
    // Never zero: r stays at 1 or more, so the curve always moves round the axis and its tangent
    // is never vertical.
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * pi * j / sides;
      std::array<double, 3> v;
      for (int k = 0; k < 3; ++k)
        v[k] = (p[k] + tube * (std::cos(a) * n[k] / nl + std::sin(a) * b[k] / bl)) * scale;
      s.vertices.push_back(v);
    }
  }
  TubeFaces(segments, sides, &s);
  return s;
}

Shape Torus(int segments, int sides, double major, double minor) {
  const double pi = 3.14159265358979323846;
  Shape s;
  for (int i = 0; i < segments; ++i) {
    const double u = 2 * pi * i / segments;
    for (int j = 0; j < sides; ++j) {
      const double v = 2 * pi * j / sides;
      const double r = major + minor * std::cos(v);
      // The minus sign sets the direction in which j runs round the tube, to suit the corner order
      // in TubeFaces. With a plus the faces would be wound inward.
      s.vertices.push_back({r * std::cos(u), r * std::sin(u), -minor * std::sin(v)});
    }
  }
  TubeFaces(segments, sides, &s);
  return s;
}

// A negative factor mirrors the shape through the origin and so turns its winding over.
Shape Scaled(Shape shape, double factor, std::array<double, 3> offset) {
  for (auto& v : shape.vertices)
    for (int axis = 0; axis < 3; ++axis) v[axis] = v[axis] * factor + offset[axis];
  return shape;
}

Shape AtCapacity(Shape shape) {
  // Taken before the insert, so it is the index of the first added vertex. The knot's 600 vertices
  // put the triangle at 600 to 602, and 198 loose vertices follow.
  const int base = static_cast<int>(shape.vertices.size());
  shape.vertices.insert(shape.vertices.end(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  shape.faces.push_back({base, base + 1, base + 2});
  // No face uses these vertices; their z runs through values from 0 to 6. A shape that already has
  // more than 798 vertices ends above 801, as nothing is cut off.
  while (shape.vertices.size() < 801)
    shape.vertices.push_back({0, 0, static_cast<double>(3 * shape.vertices.size() % 7)});
  return shape;
}

std::vector<tds::Vertex> Vertices(const Shape& shape) {
  std::vector<tds::Vertex> vertices;
  for (const auto& v : shape.vertices)
    vertices.push_back(
        {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
  return vertices;
}

// Indices are narrowed to 16 bits, so the shape may have at most 65536 vertices; index 65536 would
// wrap to 0.
std::vector<tds::Face> Faces(const Shape& shape) {
  std::vector<tds::Face> faces;
  for (const auto& f : shape.faces)
    faces.push_back(
        {static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1]), static_cast<uint16_t>(f[2])});
  return faces;
}

// The file is built by one chain of calls, with one End for each of Main, Editor, Object and Mesh.
std::vector<uint8_t> ThreeDs(const Shape& shape, const std::string& name) {
  tds::Writer w;
  w.Main().Editor().Object(name).Mesh().VertexList(Vertices(shape)).FaceList(Faces(shape));
  return w.End().End().End().End().Data();
}

std::string Obj(const Shape& shape) {
  std::ostringstream text;
  // Nine significant digits are enough to bring back any single-precision value exactly.
  text.precision(9);
  for (const auto& v : shape.vertices) text << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  // OBJ counts vertices from 1, the shape from 0.
  for (const auto& f : shape.faces)
    text << "f " << f[0] + 1 << ' ' << f[1] + 1 << ' ' << f[2] + 1 << '\n';
  return text.str();
}

std::string ObjWithNormals(const Shape& shape, bool flat) {
  std::vector<std::array<double, 3>> faces(shape.faces.size());
  std::vector<std::array<double, 3>> around(shape.vertices.size(), {0, 0, 0});
  for (size_t f = 0; f < shape.faces.size(); ++f) {
    const auto& a = shape.vertices[shape.faces[f][0]];
    const auto& b = shape.vertices[shape.faces[f][1]];
    const auto& c = shape.vertices[shape.faces[f][2]];
    const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double g[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two edges, as long as twice the face's area. It is added up unscaled,
    // so large faces pull a shared vertex's normal more than small ones.
    faces[f] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
    for (int corner : shape.faces[f])
      for (int axis = 0; axis < 3; ++axis) around[corner][axis] += faces[f][axis];
  }
  const std::vector<std::array<double, 3>>& normals = flat ? faces : around;
  std::ostringstream text;
  text.precision(9);
  for (const auto& v : shape.vertices) text << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  for (const auto& n : normals) {
    // The length must not be zero, so flat output needs faces with some area, and smooth output
    // needs every vertex to belong to a face.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    text << "vn " << n[0] / length << ' ' << n[1] / length << ' ' << n[2] / length << '\n';
  }
  for (size_t f = 0; f < shape.faces.size(); ++f) {
    text << 'f';
    // The empty place between the slashes is the texture coordinate. Corner 7 of face 4 is written
    // "8//5" when flat, with the face's normal, and "8//8" otherwise, with the vertex's own.
    for (int corner : shape.faces[f])
      text << ' ' << corner + 1 << "//" << (flat ? f : size_t(corner)) + 1;
    text << '\n';
  }
  return text.str();
}

std::string Stl(const Shape& shape) {
  std::ostringstream text;
  text.precision(9);
  text << "solid test\n";
  for (const auto& f : shape.faces) {
    // A zero normal leaves the reader to work it out from the corner order.
    text << " facet normal 0 0 0\n  outer loop\n";
    for (int corner : f) {
      const auto& v = shape.vertices[corner];
      text << "   vertex " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    }
    text << "  endloop\n endfacet\n";
  }
  text << "endsolid test\n";
  return text.str();
}

std::string StlBinary(const Shape& shape) {
  // Spaces keep the header from starting with "solid", the word that opens an ASCII file.
  std::vector<uint8_t> bytes(80, ' ');
  Append(bytes, static_cast<uint32_t>(shape.faces.size()));
  for (const auto& f : shape.faces) {
    // The literal must be a float, as a double would take 8 bytes and shift all that follows.
    // Normal, corners and the closing 16-bit zero make 12 + 36 + 2 bytes, so a box of 12 faces
    // takes 84 + 600 = 684.
    for (int axis = 0; axis < 3; ++axis) Append(bytes, 0.0f);  // the normal, unused
    for (int corner : f)
      for (double c : shape.vertices[corner]) Append(bytes, static_cast<float>(c));
    Append(bytes, static_cast<uint16_t>(0));
  }
  return std::string(bytes.begin(), bytes.end());
}

std::string Ply(const Shape& shape, bool binary) {
  std::ostringstream text;
  text.precision(9);
  text << "ply\nformat " << (binary ? "binary_little_endian" : "ascii") << " 1.0\n"
       << "element vertex " << shape.vertices.size()
       << "\nproperty float x\nproperty float y\nproperty float z\n"
       << "element face " << shape.faces.size()
       << "\nproperty list uchar int vertex_indices\nend_header\n";
  // Filled in both modes but used only for binary output, where it follows the text header
  // directly.
  std::vector<uint8_t> bytes;
  for (const auto& v : shape.vertices) {
    if (!binary) text << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    for (double c : v) Append(bytes, static_cast<float>(c));
  }
  for (const auto& f : shape.faces) {
    if (!binary) text << "3 " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
    // The count is one byte and the corners four each, as "list uchar int" in the header promises.
    // A face takes 13 bytes.
    Append(bytes, static_cast<uint8_t>(3));
    for (int corner : f) Append(bytes, static_cast<int32_t>(corner));
  }
  return binary ? text.str() + std::string(bytes.begin(), bytes.end()) : text.str();
}

// Mesh m owns buffer views and accessors 2m (positions) and 2m + 1 (indices), and the pieces of
// JSON refer to each other by these numbers. Each mesh needs at least one vertex, because its
// bounds start from the first.
std::string Gltf(const std::vector<Shape>& meshes, const std::vector<Placement>& nodes) {
  // Per mesh: its positions, then its indices, each view on a 4-byte boundary.
  std::vector<uint8_t> buffer;
  std::ostringstream views, accessors, meshList;
  for (size_t m = 0; m < meshes.size(); ++m) {
    const Shape& s = meshes[m];
    std::array<double, 3> lo = s.vertices[0], hi = s.vertices[0];
    const size_t positions = buffer.size();
    for (const auto& v : s.vertices)
      for (int axis = 0; axis < 3; ++axis) {
        Append(buffer, static_cast<float>(v[axis]));
        lo[axis] = std::min(lo[axis], v[axis]);
        hi[axis] = std::max(hi[axis], v[axis]);
      }
    // Marks where the positions end and the indices begin. A box has 96 bytes of positions and 144
    // of indices, so the next mesh starts 240 bytes further on.
    const size_t indices = buffer.size();
    for (const auto& f : s.faces)
      for (int corner : f) Append(buffer, static_cast<uint32_t>(corner));
    const char* comma = m ? "," : "";
    views << comma << "{\"buffer\":0,\"byteOffset\":" << positions
          << ",\"byteLength\":" << indices - positions
          << "},{\"buffer\":0,\"byteOffset\":" << indices
          << ",\"byteLength\":" << buffer.size() - indices << "}";
    // 5126 means float and 5125 unsigned 32-bit integer, matching the types appended above.
    // Positions are counted as whole vectors, indices one by one. glTF requires min and max for
    // positions.
    accessors << comma << "{\"bufferView\":" << 2 * m
              << ",\"componentType\":5126,\"count\":" << s.vertices.size()
              << ",\"type\":\"VEC3\",\"min\":[" << lo[0] << ',' << lo[1] << ',' << lo[2]
              << "],\"max\":[" << hi[0] << ',' << hi[1] << ',' << hi[2]
              << "]},{\"bufferView\":" << 2 * m + 1
              << ",\"componentType\":5125,\"count\":" << 3 * s.faces.size()
              << ",\"type\":\"SCALAR\"}";
    meshList << comma << "{\"primitives\":[{\"attributes\":{\"POSITION\":" << 2 * m
             << "},\"indices\":" << 2 * m + 1 << "}]}";
  }
  std::ostringstream nodeList, roots;
  // Every node is also a root of the scene. Several may place the same mesh, whose data is then
  // stored once; p.mesh must be an index into meshes.
  for (size_t n = 0; n < nodes.size(); ++n) {
    const Placement& p = nodes[n];
    nodeList << (n ? "," : "") << "{\"mesh\":" << p.mesh << ",\"translation\":[" << p.translation[0]
             << ',' << p.translation[1] << ',' << p.translation[2] << "],\"scale\":[" << p.scale[0]
             << ',' << p.scale[1] << ',' << p.scale[2] << "]}";
    roots << (n ? "," : "") << n;
  }
  // Put together last, since the buffer's length and its Base64 text need every mesh's bytes in
  // place.
  std::ostringstream text;
  text << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" << roots.str()
       << "]}],\"nodes\":[" << nodeList.str() << "],\"meshes\":[" << meshList.str()
       << "],\"accessors\":[" << accessors.str() << "],\"bufferViews\":[" << views.str()
       << "],\"buffers\":[{\"byteLength\":" << buffer.size()
       << ",\"uri\":\"data:application/octet-stream;base64," << Base64(buffer) << "\"}]}\n";
  return text.str();
}

}  // namespace models
