// The steps after the import, in order. Only meshes over the limits are
// simplified; every result is measured against the picture of the mesh
// read, and the kept one is the one whose worst outline overlaps most.
#include "convert/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <tuple>

#include "convert/creases.h"
#include "convert/verify.h"

namespace convert {
namespace {

using Clock = std::chrono::steady_clock;

// Faces that repeat one before them with the same winding, whichever corner
// they start from, are left out: the import libraries repeat the last face
// for each one a cut file lacks, and a repeat adds nothing to the picture.
Mesh WithoutRepeats(const Mesh& mesh, size_t* repeated) {
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
  Mesh out;
  out.xyz = mesh.xyz;
  *repeated = 0;
  for (size_t f = 0; f + 2 < mesh.corners.size(); f += 3) {
    const uint32_t a = mesh.corners[f], b = mesh.corners[f + 1], c = mesh.corners[f + 2];
    const auto key = a < b && a < c ? std::make_tuple(a, b, c)
                     : b < c        ? std::make_tuple(b, c, a)
                                    : std::make_tuple(c, a, b);
    if (!seen.insert(key).second) {
      ++*repeated;
      continue;
    }
    out.corners.insert(out.corners.end(), {a, b, c});
  }
  return out;
}

struct Candidate {
  std::string how;
  Mesh mesh;  // within the limits, not yet split nor turned
};

// A placed model and how it looks.
struct Shown {
  Model model;
  Likeness likeness;
  bool reversed = false;
};

// The mesh split at its creases and placed, in whichever of three windings
// shows the most faces from the front: as read, every face reversed, or
// each piece turned outward on its own.
Shown Show(const Mesh& mesh, size_t maxVertices, const Picture& original) {
  const Creased creased = SplitCreases(mesh, maxVertices);
  Shown best;
  double best_front = -1;
  for (int winding = 0; winding < 3; ++winding) {
    Mesh turned = creased.mesh;
    bool reversed = false;
    if (winding == 1) {
      Reverse(turned);
      reversed = true;
    } else if (winding == 2) {
      reversed = OrientPieces(turned) > 0;
      if (!reversed) continue;  // the same as read
    }
    Shown shown;
    shown.model = Place(turned, kModelRadius, &creased.copy);
    if (shown.model.faces.empty()) return shown;
    shown.likeness = Compare(original, AsMesh(shown.model));
    shown.reversed = reversed;
    // A tie keeps the winding the file has.
    if (shown.likeness.front > best_front + 1e-9) {
      best_front = shown.likeness.front;
      best = std::move(shown);
    }
  }
  return best;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

Fitted FitMesh(const Mesh& read, size_t maxFaces, size_t maxVertices,
               const std::function<void(const std::string&)>& progress) {
  auto say = [&](const std::string& doing) {
    if (progress) progress(doing);
  };
  Fitted fitted;
  const Mesh mended = WithoutRepeats(Weld(read), &fitted.repeated);
  if (mended.FaceCount() == 0) {
    fitted.error = "holds no face with three distinct, finite corners";
    return fitted;
  }
  say("measuring the mesh read");
  const Picture original = Draw(mended, kChoicePicture);
  fitted.original_front = original.FrontShare();

  std::vector<Candidate> candidates;
  if (mended.FaceCount() <= maxFaces && mended.VertexCount() <= maxVertices) {
    candidates.push_back({"", mended});
  } else {
    fitted.simplified = true;
    // Each source with each simplifier: the mesh as mended; with vertices
    // within a step of the model's largest side joined, so that edge
    // collapses can cross from one piece to the next (a finer step, and a
    // coarser one that also closes plates onto themselves); without the
    // faces no eye outside can see (the undersides of tiles laid on a
    // surface) before joining; and without the parts too small to see,
    // whose few faces each would otherwise cost the large parts theirs.
    const struct {
      const char* name;
      Mesh mesh;
    } sources[] = {
        {"", mended},
        {"joined within 1/256, ", WeldWithin(mended, 1.0 / 256)},
        {"hidden faces dropped, joined within 1/256, ",
         WeldWithin(Kept(mended, VisibleFaces(mended, kChoicePicture)), 1.0 / 256)},
        {"joined within 1/64, ", WeldWithin(mended, 1.0 / 64)},
        {"small parts dropped, ", DropSmallParts(mended, 0.02)},
        {"more small parts dropped, ", DropSmallParts(mended, 0.06)},
    };
    const struct {
      const char* name;
      Method method;
    } methods[] = {{"edge collapse", Method::EdgesThenSloppy}, {"clustering", Method::Sloppy}};
    for (size_t s = 0; s < sizeof sources / sizeof sources[0]; ++s) {
      // A source that came out as one before it (most often, the mesh as it
      // was) adds nothing new.
      bool seen = false;
      for (size_t before = 0; before < s; ++before)
        seen |= sources[s].mesh.corners == sources[before].mesh.corners &&
                sources[s].mesh.xyz == sources[before].mesh.xyz;
      if (seen) continue;
      for (const auto& m : methods) {
        const std::string how = std::string(sources[s].name) + m.name;
        const Clock::time_point start = Clock::now();
        Simplified simple = Simplify(
            sources[s].mesh, maxFaces, maxVertices,
            [&](int pass, size_t target) {
              say("simplifying to " + std::to_string(target) + " faces: pass " +
                  std::to_string(pass) + " (" + how + ")");
            },
            m.method);
        if (!simple.ok) continue;
        Tried tried;
        tried.how = how;
        tried.seconds = Seconds(start);
        fitted.tried.push_back(tried);
        candidates.push_back({how, std::move(simple.mesh)});
      }
    }
    if (candidates.empty()) {
      fitted.error = "cannot be simplified far enough";
      return fitted;
    }
  }

  say("measuring the results");
  double best_score = -1;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Clock::time_point start = Clock::now();
    Shown shown = Show(candidates[i].mesh, maxVertices, original);
    if (shown.model.faces.empty()) continue;
    if (fitted.simplified) {
      fitted.tried[i].seconds += Seconds(start);
      fitted.tried[i].vertices = shown.model.vertices.size();
      fitted.tried[i].faces = shown.model.faces.size();
      fitted.tried[i].likeness = shown.likeness;
    }
    // The worst outline decides; the front faces shown are worth a little,
    // so that of two equal outlines the one seen from outside is kept.
    const double score = shown.likeness.Worst() + 0.1 * shown.likeness.front;
    if (score > best_score) {
      best_score = score;
      fitted.how = candidates[i].how;
      fitted.model = std::move(shown.model);
      fitted.likeness = shown.likeness;
      fitted.reversed = shown.reversed;
    }
  }
  if (fitted.model.faces.empty()) {
    fitted.error = "has no faces left at the program's scale";
    return fitted;
  }
  fitted.capacity = std::max(double(fitted.model.vertices.size()) / kMaxVertices,
                             double(fitted.model.faces.size()) / kMaxFaces);
  fitted.file = ModelFile(fitted.model);
  say("checking the result with the program's loader");
  const Verdict verdict = VerifyWithLoader(fitted.file, fitted.model);
  if (!verdict.accepted) {
    fitted.error = verdict.ran
                       ? "was converted but not accepted: " + verdict.problem
                       : "was converted, but the result could not be checked: " + verdict.problem;
    return fitted;
  }
  fitted.ok = true;
  return fitted;
}

std::string Outcome(size_t read_vertices, size_t read_faces, const Fitted& fitted) {
  std::string line = Counted(read_vertices, "vertex", "vertices") + ", " +
                     Counted(read_faces, "face", "faces") + " \u2192 " +
                     std::to_string(fitted.model.vertices.size()) + ", " +
                     std::to_string(fitted.model.faces.size()) + "; ";
  if (fitted.reversed) line += "faces turned outward, ";
  if (fitted.simplified)
    line += "simplified, outline kept " +
            std::to_string(static_cast<int>(std::floor(fitted.likeness.Worst() * 100))) + " %";
  else
    line += "scaled to fit";
  if (fitted.repeated > 0)
    line += ", " + Counted(fitted.repeated, "repeated face", "repeated faces") + " left out";
  return line;
}

}  // namespace convert
