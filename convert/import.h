// Reading a mesh file of any format the import library knows into one
// triangle mesh: every mesh of the scene, placed by its node transforms.
// The library runs in a child process, so that no file can crash, hang or
// exhaust the converter.
#pragma once
#include <functional>
#include <string>

#include "convert/isolated.h"
#include "convert/mesh.h"

namespace convert {

struct Import {
  bool ok = false;
  bool crashed = false;  // the import library crashed on the file
  std::string error;     // why not, one line, when ok is false
  size_t meshes = 0;     // mesh placements found in the scene
  Mesh mesh;             // all of them, in world coordinates, with the file's normals
};

// progress gets the library's estimate in percent as it reads.
Import ImportFile(const std::string& path, const Limits& limits,
                  const std::function<void(int percent)>& progress = nullptr);

// The form an import crosses the pipe in. DecodeImport takes only a whole,
// consistent one: the right length, every corner a vertex that exists and
// normals for every corner or none.
std::string EncodeImport(const Import& import);
bool DecodeImport(const std::string& bytes, Import& import);

}  // namespace convert
