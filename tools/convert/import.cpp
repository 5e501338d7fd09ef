// Reading a mesh file through assimp: triangulated, with identical vertices
// joined, flattened into one mesh in world coordinates with each placement's
// node transform applied.
#include "tools/convert/import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>

namespace convert {
namespace {

// Everything but the positions is dropped before the vertices are joined,
// so vertices that differ only in normal or texture coordinates become one
// and the surface stays connected for the simplifier.
const int kDroppedComponents =
    aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS |
    aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
    aiComponent_TEXTURES | aiComponent_LIGHTS | aiComponent_CAMERAS |
    aiComponent_MATERIALS;

const unsigned kSteps = aiProcess_RemoveComponent | aiProcess_Triangulate |
                        aiProcess_JoinIdenticalVertices | aiProcess_FindDegenerates |
                        aiProcess_SortByPType;

void AddMesh(const aiMesh& source, const aiMatrix4x4& transform, Mesh& mesh) {
  if (!(source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) return;
  const uint32_t base = static_cast<uint32_t>(mesh.VertexCount());
  for (unsigned i = 0; i < source.mNumVertices; ++i) {
    aiVector3D p = transform * source.mVertices[i];
    mesh.xyz.insert(mesh.xyz.end(), {p.x, p.y, p.z});
  }
  // A mirroring transform turns the surface inside out; swapping two
  // corners turns it back, so the front stays the front.
  const bool mirrored = transform.Determinant() < 0;
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;
    uint32_t a = base + face.mIndices[0];
    uint32_t b = base + face.mIndices[1];
    uint32_t c = base + face.mIndices[2];
    if (mirrored) std::swap(b, c);
    mesh.corners.insert(mesh.corners.end(), {a, b, c});
  }
}

void AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
             Import& result) {
  const aiMatrix4x4 transform = parent * node.mTransformation;
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const aiMesh* source = scene.mMeshes[node.mMeshes[i]];
    if (!source || !(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    AddMesh(*source, transform, result.mesh);
    ++result.meshes;
  }
  for (unsigned i = 0; i < node.mNumChildren; ++i)
    AddNode(scene, *node.mChildren[i], transform, result);
}

}  // namespace

Import ImportFile(const std::string& path) {
  Import result;
  Assimp::Importer importer;
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, kDroppedComponents);
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                              aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* scene = importer.ReadFile(path, kSteps);
  if (!scene || !scene->mRootNode) {
    result.error = importer.GetErrorString();
    if (result.error.empty()) result.error = "not a mesh file this tool can read";
    return result;
  }
  AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), result);
  if (result.mesh.FaceCount() == 0) {
    result.error = "no triangles in it";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace convert
