// Reading a mesh file through assimp in a child process: triangulated, with
// identical vertices joined, flattened into one mesh in world coordinates
// with each placement's node transform applied, and sent back whole.
#include "convert/import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <stdint.h>

#include <assimp/DefaultIOSystem.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace convert {
namespace {

// Everything but the positions and the normals is dropped before the
// vertices are joined; the normals are dropped too for the formats whose
// normals say nothing the faces do not (see NormalsSayNothing).
const int kDroppedComponents = aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS |
                               aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS |
                               aiComponent_ANIMATIONS | aiComponent_TEXTURES | aiComponent_LIGHTS |
                               aiComponent_CAMERAS | aiComponent_MATERIALS;

const unsigned kSteps = aiProcess_RemoveComponent | aiProcess_Triangulate |
                        aiProcess_JoinIdenticalVertices | aiProcess_FindDegenerates |
                        aiProcess_SortByPType;

std::string Extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// An STL's normals are its facets' own, every corner of a face the same:
// they cannot say where the surface is smooth.
bool NormalsSayNothing(const std::string& path) { return Extension(path) == ".stl"; }

// A position told by its bits (-0 made +0), which orders even those at no
// number.
std::array<uint32_t, 3> Bits(const aiVector3D& p) {
  const float xyz[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
  std::array<uint32_t, 3> bits;
  std::memcpy(bits.data(), xyz, sizeof bits);
  return bits;
}

// A 3DS file holds no normals: the library makes them from the faces'
// smoothing groups, and makes every face smooth with its neighbours when
// the file has none, or only group 0 (which the modeller draws flat). So
// they tell something only where they tell two faces at one place apart.
bool SmoothingMadeUp(const aiMesh& source, const std::string& path) {
  if (Extension(path) != ".3ds") return false;
  std::vector<std::array<uint32_t, 3>> positions(source.mNumVertices);
  for (unsigned i = 0; i < source.mNumVertices; ++i) positions[i] = Bits(source.mVertices[i]);
  std::sort(positions.begin(), positions.end());
  return std::adjacent_find(positions.begin(), positions.end()) == positions.end();
}

// The normal matrix: the inverse transpose of the transform's linear part,
// which keeps a normal at right angles to its surface under any scaling.
aiMatrix3x3 NormalMatrix(const aiMatrix4x4& transform) {
  aiMatrix3x3 m(transform);
  return m.Inverse().Transpose();
}

void AddMesh(const aiMesh& source, const aiMatrix4x4& transform, bool normals, Mesh& mesh) {
  if (!(source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) return;
  // The library keeps vertices apart that differ in their normal; here
  // each position is one vertex again, the normals kept at the corners.
  std::map<std::array<uint32_t, 3>, uint32_t> vertex_at;
  std::vector<uint32_t> vertex(source.mNumVertices);
  for (unsigned i = 0; i < source.mNumVertices; ++i) {
    aiVector3D p = transform * source.mVertices[i];
    const auto found = vertex_at.emplace(Bits(p), static_cast<uint32_t>(mesh.VertexCount()));
    if (found.second) mesh.xyz.insert(mesh.xyz.end(), {p.x, p.y, p.z});
    vertex[i] = found.first->second;
  }
  // Once one mesh has normals, every corner has three floats, 0 where none.
  normals = normals && source.mNormals;
  const bool kept = normals || !mesh.normals.empty();
  if (normals) mesh.normals.resize(mesh.corners.size() * 3, 0.0f);
  const aiMatrix3x3 turn = NormalMatrix(transform);
  // A mirroring transform turns the surface inside out; swapping two
  // corners turns it back, so the front stays the front.
  const bool mirrored = transform.Determinant() < 0;
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;
    unsigned corner[3] = {face.mIndices[0], face.mIndices[1], face.mIndices[2]};
    if (mirrored) std::swap(corner[1], corner[2]);
    for (unsigned c : corner) {
      // A corner past the vertices is sent as one, for the parent to refuse.
      const bool exists = c < source.mNumVertices;
      mesh.corners.push_back(exists ? vertex[c] : UINT32_MAX);
      if (!kept) continue;
      aiVector3D n = normals && exists ? turn * source.mNormals[c] : aiVector3D();
      const float length = n.Length();
      n = length > 0 && std::isfinite(length) ? n / length : aiVector3D();
      mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
    }
  }
}

void AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
             const std::string& path, Import& result) {
  const aiMatrix4x4 transform = parent * node.mTransformation;
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const aiMesh* source = scene.mMeshes[node.mMeshes[i]];
    if (!source || !(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    AddMesh(*source, transform, !SmoothingMadeUp(*source, path), result.mesh);
    ++result.meshes;
  }
  for (unsigned i = 0; i < node.mNumChildren; ++i)
    AddNode(scene, *node.mChildren[i], transform, path, result);
}

// The library reports a fraction of its work done, reading and then post-
// processing; each whole percent is passed on once.
class Percent : public Assimp::ProgressHandler {
 public:
  explicit Percent(Channel& channel) : channel_(channel) {}
  bool Update(float fraction) override {
    const int percent = static_cast<int>(fraction * 100);
    if (fraction >= 0 && percent != last_) channel_.Progress(percent);
    last_ = percent;
    return true;
  }

 private:
  Channel& channel_;
  int last_ = -1;
};

// Whether inside is folder or a path below it; both absolute and without
// "." or ".." (a folder's trailing separator, an empty last part, aside).
bool Within(const fs::path& inside, const fs::path& folder) {
  auto f = folder.begin();
  for (auto i = inside.begin(); f != folder.end() && !f->empty(); ++i, ++f)
    if (i == inside.end() || *i != *f) return false;
  return true;
}

// The library's file access, confined to the model file's own folder and
// the folders below it: whatever a reference says (a parent folder, an
// absolute path, a link that leads out, a URI), the path the library asks
// for is resolved and refused when it lands outside, or when it is not a
// regular file (a FIFO would hold the read). Nothing is written. The first
// refusal is kept, for the message.
class ConfinedFiles : public Assimp::DefaultIOSystem {
 public:
  explicit ConfinedFiles(const std::string& model)
      : model_(model), named_(fs::path(model).parent_path()) {
    std::error_code code;
    folder_ = fs::weakly_canonical(fs::absolute(named_.empty() ? "." : named_, code), code);
  }

  bool Exists(const char* file) const override {
    return Allowed(file) && DefaultIOSystem::Exists(file);
  }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (std::strpbrk(mode, "wa+") || !Allowed(file)) return nullptr;
    return DefaultIOSystem::Open(file, mode);
  }
  bool CreateDirectory(const std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }

  const std::string& refused() const { return refused_; }

 private:
  bool Allowed(const char* file) const {
    if (model_ == file) return true;
    const std::string asked = file;
    std::error_code code;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(asked, code), code);
    if (asked.find("://") != std::string::npos || code)
      return Refuse(asked, ", outside its folder");
    if (!Within(resolved, folder_))
      return Refuse(asked,
                    Within(fs::absolute(asked, code).lexically_normal(),
                           fs::absolute(named_.empty() ? "." : named_, code).lexically_normal())
                        ? ", which leads outside its folder"
                        : ", outside its folder");
    struct stat st;
    if (stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Refuse(asked, ", which is not a regular file");
    return true;
  }

  // The reference as the file wrote it: the path from the model's folder
  // when the library joined the two, else the path as asked.
  bool Refuse(const std::string& asked, const char* why) const {
    if (!refused_.empty()) return false;
    const std::string prefix = named_.empty() ? "" : named_.string() + "/";
    const std::string reference =
        asked.compare(0, prefix.size(), prefix) == 0 ? asked.substr(prefix.size()) : asked;
    refused_ = "it refers to " + reference + why;
    return false;
  }

  std::string model_;
  fs::path named_;   // the model's folder as named
  fs::path folder_;  // the same, resolved
  mutable std::string refused_;
};

Import ReadMesh(const std::string& path, Channel& channel) {
  Import result;
  Assimp::Importer importer;
  ConfinedFiles* files = new ConfinedFiles(path);
  importer.SetIOHandler(files);                       // the importer deletes it
  importer.SetProgressHandler(new Percent(channel));  // the importer deletes it
  importer.SetPropertyInteger(
      AI_CONFIG_PP_RVC_FLAGS,
      kDroppedComponents | (NormalsSayNothing(path) ? int(aiComponent_NORMALS) : 0));
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                              aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* scene = importer.ReadFile(path, kSteps);
  // A refused reference fails the file even where the library went on
  // without it, as it does for an OBJ's material library.
  if (!files->refused().empty()) {
    result.error = files->refused();
    return result;
  }
  if (!scene || !scene->mRootNode) {
    result.error = importer.GetErrorString();
    // The library's words for this name the file again, in full.
    if (result.error.empty() || result.error.rfind("No suitable reader", 0) == 0)
      result.error = "not a mesh format the import library knows";
    return result;
  }
  AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), path, result);
  if (result.mesh.FaceCount() == 0) {
    result.error = "no triangles in it";
    return result;
  }
  result.ok = true;
  return result;
}

template <typename T>
void Put(std::string& bytes, const T* values, size_t count) {
  if (count == 0) return;  // values may be null then
  bytes.append(reinterpret_cast<const char*>(values), count * sizeof(T));
}

// Takes count values from bytes at at, if they are there.
template <typename T>
bool Take(const std::string& bytes, size_t& at, T* values, size_t count) {
  if (count > (bytes.size() - at) / sizeof(T)) return false;
  if (count == 0) return true;  // values may be null then
  std::memcpy(values, bytes.data() + at, count * sizeof(T));
  at += count * sizeof(T);
  return true;
}

}  // namespace

std::string EncodeImport(const Import& import) {
  std::string bytes;
  // ok, then the meshes, vertices, faces and normals' floats; or not ok,
  // the error's length and nothing more.
  const uint64_t head[5] = {import.ok, import.ok ? import.meshes : import.error.size(),
                            import.ok ? import.mesh.VertexCount() : 0,
                            import.ok ? import.mesh.FaceCount() : 0,
                            import.ok ? import.mesh.normals.size() : 0};
  Put(bytes, head, 5);
  if (!import.ok) return bytes + import.error;
  Put(bytes, import.mesh.xyz.data(), import.mesh.xyz.size());
  Put(bytes, import.mesh.corners.data(), import.mesh.corners.size());
  Put(bytes, import.mesh.normals.data(), import.mesh.normals.size());
  return bytes;
}

bool DecodeImport(const std::string& bytes, Import& import) {
  uint64_t head[5];
  size_t at = 0;
  if (!Take(bytes, at, head, 5) || head[0] > 1) return false;
  import = Import();
  const uint64_t left = bytes.size() - at;
  if (head[0] == 0) {
    if (head[1] != left || head[2] != 0 || head[3] != 0 || head[4] != 0) return false;
    import.error = bytes.substr(at);
    return true;
  }
  // Each count is checked against the bytes there are before it is used;
  // the normals are none or three for each corner.
  const uint64_t vertices = head[2], faces = head[3], normals = head[4];
  const uint64_t vertex_bytes = 3 * sizeof(float), face_bytes = 3 * sizeof(uint32_t);
  if (vertices > UINT32_MAX || faces == 0 || faces > left / face_bytes ||
      vertices > left / vertex_bytes || (normals != 0 && normals != faces * 9) ||
      vertices * vertex_bytes + faces * face_bytes + normals * sizeof(float) != left)
    return false;
  import.meshes = head[1];
  import.mesh.xyz.resize(vertices * 3);
  import.mesh.corners.resize(faces * 3);
  import.mesh.normals.resize(normals);
  Take(bytes, at, import.mesh.xyz.data(), import.mesh.xyz.size());
  Take(bytes, at, import.mesh.corners.data(), import.mesh.corners.size());
  Take(bytes, at, import.mesh.normals.data(), import.mesh.normals.size());
  for (uint32_t corner : import.mesh.corners)
    if (corner >= vertices) return false;
  import.ok = true;
  return true;
}

namespace {

// The child's work: the file's mesh, in the pipe's form.
void ReadMeshWork(Channel& channel, const std::string& path) {
  channel.Result(EncodeImport(ReadMesh(path, channel)));
}

}  // namespace

Import ImportFile(const std::string& path, const Limits& limits,
                  const std::function<void(int)>& progress) {
  const Isolated run = RunIsolated(ReadMeshWork, path, limits, "the import library", progress);
  Import import;
  import.crashed = run.crashed;
  if (!run.ok)
    import.error = run.error;
  else if (!DecodeImport(run.result, import))
    import.error = "the import library handed back a damaged mesh";
  return import;
}

}  // namespace convert
