// The checks on what the worker hands over, then the converter's steps.
#include "frontends/web/page_fit.h"

#include "convert/pipeline.h"

namespace page {

PageFit FitTriangles(const float* xyz, int vertices, const uint32_t* corners, int faces) {
  PageFit fit;
  if (vertices < 3 || faces < 1) {
    fit.error = "holds no triangles to show: pick a model with surfaces";
    return fit;
  }
  convert::Mesh mesh;
  mesh.xyz.assign(xyz, xyz + 3 * size_t(vertices));
  mesh.corners.assign(corners, corners + 3 * size_t(faces));
  for (uint32_t corner : mesh.corners)
    if (corner >= static_cast<uint32_t>(vertices)) {
      fit.error = "looks damaged or cut short: a corner is no vertex";
      return fit;
    }
  const convert::Fitted fitted = convert::FitMesh(mesh, convert::kMaxFaces, convert::kMaxVertices);
  fit.repeated = fitted.repeated;
  fit.reversed = fitted.reversed;
  if (!fitted.ok) {
    fit.error = fitted.error;
    return fit;
  }
  fit.ok = true;
  fit.file = fitted.file;
  fit.outcome = convert::Outcome(size_t(vertices), size_t(faces), fitted);
  return fit;
}

}  // namespace page
