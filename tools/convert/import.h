// Reading a mesh file of any format the import library knows into one
// triangle mesh: every mesh of the scene, placed by its node transforms.
#pragma once
#include <string>

#include "tools/convert/mesh.h"

namespace convert {

struct Import {
  bool ok = false;
  std::string error;     // why not, one line, when ok is false
  size_t meshes = 0;     // mesh placements found in the scene
  Mesh mesh;             // all of them, in world coordinates
};

Import ImportFile(const std::string& path);

}  // namespace convert
