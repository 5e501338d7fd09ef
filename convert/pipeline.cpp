// The steps after the import, in order. Only meshes over the limits are
// simplified; every result is measured against the picture of the mesh
// read, and the kept one is the one whose worst outline overlaps most.
#include "convert/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <array>

#include "convert/creases.h"
#include "convert/verify.h"

namespace convert {
namespace {

using Clock = std::chrono::steady_clock;

// Faces that repeat one before them with the same winding, whichever corner
// they start from, are left out: the import libraries repeat the last face
// for each one a cut file lacks, and a repeat adds nothing to the picture.
Mesh WithoutRepeats(Mesh mesh, size_t* repeated) {
  // Each face's corners from its least, and its number: sorted, the repeats
  // of a face follow their first, which keeps its place.
  struct Key {
    std::array<uint32_t, 3> corners;
    uint32_t face;
    bool operator<(const Key& other) const {
      return corners != other.corners ? corners < other.corners : face < other.face;
    }
  };
  std::vector<Key> keys(mesh.FaceCount());
  for (size_t f = 0; f < keys.size(); ++f) {
    const uint32_t a = mesh.corners[f * 3], b = mesh.corners[f * 3 + 1],
                   c = mesh.corners[f * 3 + 2];
    keys[f].corners = a < b && a < c ? std::array<uint32_t, 3>{a, b, c}
                      : b < c        ? std::array<uint32_t, 3>{b, c, a}
                                     : std::array<uint32_t, 3>{c, a, b};
    keys[f].face = static_cast<uint32_t>(f);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<bool> repeat(keys.size(), false);
  for (size_t k = 1; k < keys.size(); ++k)
    if (keys[k].corners == keys[k - 1].corners) repeat[keys[k].face] = true;
  keys = std::vector<Key>();
  *repeated = 0;
  size_t kept = 0;
  for (size_t f = 0; f < repeat.size(); ++f) {
    if (repeat[f]) {
      ++*repeated;
      continue;
    }
    for (int k = 0; k < 3; ++k) mesh.corners[kept * 3 + k] = mesh.corners[f * 3 + k];
    ++kept;
  }
  mesh.corners.resize(kept * 3);
  return mesh;
}

// What tells one mesh from another without keeping it: its sizes and a
// hash of its bytes.
struct Digest {
  size_t vertices = 0, corners = 0;
  uint64_t hash = 0;
  bool operator==(const Digest& other) const {
    return vertices == other.vertices && corners == other.corners && hash == other.hash;
  }
};

// FNV-1a over the positions' and corners' 32-bit words.
Digest DigestOf(const Mesh& mesh) {
  Digest digest;
  digest.vertices = mesh.xyz.size();
  digest.corners = mesh.corners.size();
  uint64_t hash = 14695981039346656037ull;
  for (float c : mesh.xyz) {
    uint32_t word;
    std::memcpy(&word, &c, sizeof word);
    hash = (hash ^ word) * 1099511628211ull;
  }
  for (uint32_t corner : mesh.corners) hash = (hash ^ corner) * 1099511628211ull;
  digest.hash = hash;
  return digest;
}

// A placed model and how it looks.
struct Shown {
  Model model;
  Likeness likeness;
  bool reversed = false;
};

// The mesh split at its creases (where the file's normals say, or by
// angle) and placed, in whichever of three windings shows the most faces
// from the front: as read, every face reversed, or each piece turned
// outward on its own.
Shown Show(const Mesh& mesh, size_t maxVertices, const Picture& original, const FileNormals& file) {
  const Creased creased = SplitCreases(mesh, maxVertices, file);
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
  // Found by position in whatever is made of the mesh: every step keeps
  // the positions it keeps exactly.
  const FileNormals file(read);

  // Each result is measured as soon as it is made and only the best so far
  // is kept, so that at most one source and one result are held beside the
  // mesh read: a mesh of a million faces costs a few times its own size.
  double best_score = -1;
  auto consider = [&](const std::string& how, const Mesh& candidate, Tried* tried) {
    const Clock::time_point start = Clock::now();
    Shown shown = Show(candidate, maxVertices, original, file);
    if (tried) tried->seconds += Seconds(start);
    if (shown.model.faces.empty()) return;
    if (tried) {
      tried->vertices = shown.model.vertices.size();
      tried->faces = shown.model.faces.size();
      tried->likeness = shown.likeness;
    }
    // The worst outline decides; the front faces shown are worth a little,
    // so that of two equal outlines the one seen from outside is kept.
    const double score = shown.likeness.Worst() + 0.1 * shown.likeness.front;
    if (score > best_score) {
      best_score = score;
      fitted.how = how;
      fitted.model = std::move(shown.model);
      fitted.likeness = shown.likeness;
      fitted.reversed = shown.reversed;
    }
  };

  if (mended.FaceCount() <= maxFaces && mended.VertexCount() <= maxVertices) {
    say("measuring the result");
    consider("", mended, nullptr);
  } else {
    fitted.simplified = true;
    // Each source with each simplifier: the mesh as mended; with vertices
    // within a step of the model's largest side joined, so that edge
    // collapses can cross from one piece to the next (a finer step, and a
    // coarser one that also closes plates onto themselves); without the
    // faces no eye outside can see (the undersides of tiles laid on a
    // surface) before joining; and without the parts too small to see,
    // whose few faces each would otherwise cost the large parts theirs.
    const char* const names[] = {
        "",
        "joined within 1/256, ",
        "hidden faces dropped, joined within 1/256, ",
        "joined within 1/64, ",
        "small parts dropped, ",
        "more small parts dropped, ",
    };
    auto make = [&](size_t s) -> Mesh {
      switch (s) {
        case 1: return WeldWithin(mended, 1.0 / 256);
        case 2: return WeldWithin(Kept(mended, VisibleFaces(mended, kChoicePicture)), 1.0 / 256);
        case 3: return WeldWithin(mended, 1.0 / 64);
        case 4: return DropSmallParts(mended, 0.02);
        case 5: return DropSmallParts(mended, 0.06);
        default: return mended;
      }
    };
    const struct {
      const char* name;
      Method method;
    } methods[] = {{"edge collapse", Method::EdgesThenSloppy}, {"clustering", Method::Sloppy}};
    // A source that comes out as one before it (most often, the mesh as it
    // was) adds nothing new; the sources are told apart by their digests.
    std::vector<Digest> seen;
    for (size_t s = 0; s < sizeof names / sizeof names[0]; ++s) {
      const Mesh source = make(s);
      const Digest digest = DigestOf(source);
      if (std::find(seen.begin(), seen.end(), digest) != seen.end()) continue;
      seen.push_back(digest);
      for (const auto& m : methods) {
        const std::string how = std::string(names[s]) + m.name;
        const Clock::time_point start = Clock::now();
        Simplified simple = Simplify(
            source, maxFaces, maxVertices,
            [&](int pass, size_t target) {
              say("simplifying to " + std::to_string(target) + " faces: pass " +
                  std::to_string(pass) + " (" + how + ")");
            },
            m.method);
        if (!simple.ok) continue;
        Tried tried;
        tried.how = how;
        tried.seconds = Seconds(start);
        say("measuring the result (" + how + ")");
        consider(how, simple.mesh, &tried);
        fitted.tried.push_back(tried);
      }
    }
    if (fitted.tried.empty()) {
      fitted.error = "cannot be simplified far enough";
      return fitted;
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
