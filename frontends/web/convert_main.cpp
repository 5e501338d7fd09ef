// The page's conversion in WebAssembly, run by its worker: a mesh that the
// import library read and the simplifier brought within the program's
// limits is turned outward, centred and scaled, written as a 3DS file and
// checked with the program's own loader, by the native converter's code.
#include <emscripten.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "convert/fit.h"
#include "convert/verify.h"

namespace {

EM_JS(void, Converted, (const uint8_t* file, int size, int vertices, int faces, int reversed), {
  Module.converted({
    file : HEAPU8.slice(file, file + size),
    vertices : vertices,
    faces : faces,
    reversed : !!reversed
  });
});

EM_JS(void, Refused, (const char* problem), { Module.refused(UTF8ToString(problem)); });

}  // namespace

// Takes vertices points (three floats each) and faces triangles (three
// corner indices each) and hands the page the checked OBJMODEL.3DS
// (Module.converted) or one line on why there is none (Module.refused).
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_fit(const float* xyz, int vertices,
                                                 const uint32_t* corners, int faces) {
  if (vertices < 3 || faces < 1 || static_cast<size_t>(vertices) > convert::kMaxVertices ||
      static_cast<size_t>(faces) > convert::kMaxFaces)
    return Refused("the mesh to place is not within the program's limits");
  convert::Mesh mesh;
  mesh.xyz.assign(xyz, xyz + 3 * vertices);
  mesh.corners.assign(corners, corners + 3 * faces);
  for (uint32_t corner : mesh.corners)
    if (corner >= static_cast<uint32_t>(vertices))
      return Refused("the mesh to place has a corner that is no vertex");
  const bool reversed = convert::OrientOutward(mesh);
  const convert::Model model = convert::Place(mesh);
  if (model.faces.empty()) return Refused("no faces are left at the program's scale");
  const std::vector<uint8_t> file = convert::ModelFile(model);
  const convert::Verdict verdict = convert::VerifyWithLoader(file, model);
  if (!verdict.accepted) return Refused(verdict.problem.c_str());
  Converted(file.data(), static_cast<int>(file.size()), static_cast<int>(model.vertices.size()),
            static_cast<int>(model.faces.size()), reversed);
}

// The program's limits, which the worker's simplifier works to.
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_max_vertices() {
  return static_cast<int>(convert::kMaxVertices);
}
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_max_faces() {
  return static_cast<int>(convert::kMaxFaces);
}
