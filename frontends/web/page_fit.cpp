// The checks on what the worker hands over, then the converter's steps.
#include "frontends/web/page_fit.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "convert/declared.h"
#include "convert/pipeline.h"
#include "convert/printable.h"
#include "convert/shown.h"
#include "convert/verify.h"
#include "driver/program.h"

namespace fs = std::filesystem;

namespace page {

// Turns triangle arrays into a checked file, and separately judges a file's bytes before any
// import. FitTriangles refuses bad counts and corners before the converter sees the mesh.
// JudgeFile stops at the first answer: missing bytes, then the loader's refusal, then a bad
// showing, with LoadCopy running the loader on a scratch copy.
PageFit FitTriangles(const float* xyz, int vertices, const uint32_t* corners, int faces) {
  PageFit fit;
  if (vertices < 3 || faces < 1) {
    fit.error = "holds no triangles to show: pick a model with surfaces";
    return fit;
  }
  convert::Mesh mesh;
  mesh.xyz.assign(xyz, xyz + 3 * size_t(vertices));
  mesh.corners.assign(corners, corners + 3 * size_t(faces));
  // Corners index the points from 0: with 3 vertices, 2 is the last valid corner and 3 is refused.
  for (uint32_t corner : mesh.corners)
    if (corner >= static_cast<uint32_t>(vertices)) {
      fit.error = "looks damaged or cut short: a corner is no vertex";
      return fit;
    }
  const convert::Fitted fitted = convert::FitMesh(mesh, convert::kMaxFaces, convert::kMaxVertices);
  // Copied before the check of ok, so a failed fit reports them too.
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

namespace {

// The program's loader on a copy of the bytes in the module's own file
// system, as the native tools run it on the file.
convert::Loaded LoadCopy(const std::string& bytes) {
  convert::Loaded loaded;
  std::string scratch = (fs::path(convert::ScratchRoot()) / "spin3ds-judge-XXXXXX").string();
  // mkdtemp replaces the X's in place, so scratch names the new folder from here on.
  if (!mkdtemp(&scratch[0])) return loaded;
  const std::string path = (fs::path(scratch) / MODEL_FILE_NAME).string();
  FILE* f = fopen(path.c_str(), "wb");
  const bool written = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes before the test of written, so the file is closed even after a short write, and a
  // failed flush also keeps the loader from running.
  if (f && fclose(f) == 0 && written) loaded = convert::LoadWithProgram(path);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return loaded;
}

}  // namespace

PageJudged JudgeFile(const std::string& name, const std::string& bytes) {
  PageJudged judged;
  const size_t dot = name.rfind('.');
  // The last dot counts: "car.old.3ds" gives "3ds".
  const std::string missing =
      convert::MissingFromBytes(dot == std::string::npos ? "" : name.substr(dot + 1), bytes);
  if (!missing.empty()) {
    judged.refused = convert::Printable(convert::CutShort(name, missing));
    return judged;
  }
  const convert::Loaded loaded = LoadCopy(bytes);
  judged.taken = loaded.accepted;
  // Not taken is no refusal: refused stays empty.
  if (!judged.taken) return judged;
  const std::string badly = convert::ShowsBadly(loaded.model);
  if (!badly.empty()) judged.scaled = convert::Printable(convert::ScaledToFit(name, badly));
  return judged;
}

}  // namespace page
