// Making a mesh fit the program: one vertex per position, the front faces
// wound the way the program draws them, no more vertices and faces than its
// arrays hold (by edge collapse or clustering, after joining near pieces or
// dropping small ones), centred and scaled to integer model units that stay on the
// screen.
#pragma once
#include <stdint.h>

#include <array>
#include <functional>
#include <vector>

#include "convert/mesh.h"

namespace convert {

// Largest distance of a vertex from the model's centre, in model units (one
// model unit is DIVFACTOR file units). While the model turns, a point at
// distance r from the centre is seen from the eye 800 units away inside a
// cone of half-angle asin(r / 800), so it lands at most
// 256 r / sqrt(800^2 - r^2) pixels from the projection centre: 92 pixels for
// r = 270. Rows reach only 100 up and 99 down from the centre, which leaves
// about 7 rows for the rounding of the fixed-point rotations (the rotated
// vector can grow by a few units) and some air around the model; 270 is
// also well inside the loader's limit of 400 per coordinate.
const int kModelRadius = 270;

// How many vertices and faces the program's arrays hold (driver/scene.h
// gives their highest indices; fit.cpp checks that the two agree).
const size_t kMaxVertices = 801;
const size_t kMaxFaces = 1201;

// Joins vertices at the same position and drops faces that then have two
// equal corners or have a corner that is not a finite point, and vertices
// no face uses.
Mesh Weld(const Mesh& mesh);

// Signed volume of the mesh taken from its bounding-box centre: positive for
// a closed mesh whose faces run counter-clockwise seen from outside.
double SignedVolume(const Mesh& mesh);
// Reverses every face when the mesh encloses a negative volume, so that the
// outside is the front; returns whether it did.
bool OrientOutward(Mesh& mesh);

struct Simplified {
  Mesh mesh;
  bool ok = false;
  bool simplified = false;  // faces were taken away
  bool sloppy = false;      // the topology-keeping simplifier could not get there
};
// How the faces are taken away. Edges: edge collapses that keep the
// surface's topology, bounded by the error they make; they stop short on
// borders and on separate pieces. Sloppy: vertices clustered on a grid,
// which gets anywhere but may break thin parts apart. EdgesThenSloppy:
// edge collapses, and the clusters where they stop short.
enum class Method { Edges, Sloppy, EdgesThenSloppy };
// At most maxFaces faces and maxVertices vertices; a mesh that fits already
// is returned unchanged. onPass hears of each pass before it runs, with the
// number of faces it aims at.
Simplified Simplify(const Mesh& mesh, size_t maxFaces, size_t maxVertices,
                    const std::function<void(int pass, size_t target)>& onPass = nullptr,
                    Method method = Method::EdgesThenSloppy);

// Vertices closer than share of the model's largest side joined, as Weld
// does with equal ones: pieces that only touch become one surface.
Mesh WeldWithin(const Mesh& mesh, double share);
// Without the connected pieces whose bounding box's diagonal is under share
// of the whole model's: parts too small to see.
Mesh DropSmallParts(const Mesh& mesh, double share);
// Only the faces keep[f] says.
Mesh Kept(const Mesh& mesh, const std::vector<bool>& keep);
// Reverses each connected piece that encloses a negative volume; returns
// how many it reversed.
size_t OrientPieces(Mesh& mesh);
// Every face reversed.
void Reverse(Mesh& mesh);

// The model as the program stores it: integer coordinates and corner indices.
struct Model {
  std::vector<std::array<int16_t, 3>> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
};
// Centres the mesh on its bounding box and scales it so that its farthest
// vertex lies radius model units from the centre, rounded to whole units;
// vertices that round together are joined and faces that collapse dropped.
// copy, when given, keeps apart vertices of one position that stand for
// different sides of a crease (see creases.h): only equal copies join.
Model Place(const Mesh& mesh, int radius = kModelRadius,
            const std::vector<uint16_t>* copy = nullptr);
// The model as a mesh of floats, for measuring.
Mesh AsMesh(const Model& model);

// A length of so many model units in the file's own units, the ones people
// read: the loader divides the file's by DIVFACTOR.
double FileUnits(int model_units);

// The file coordinate that the loader turns back into model coordinate q:
// it divides by DIVFACTOR and truncates toward zero, so the value is put
// half a unit away from zero to be safe from rounding either way.
float FileCoordinate(int q);
// The whole 3DS file for the model, one object holding one mesh.
std::vector<uint8_t> ModelFile(const Model& model);

}  // namespace convert
