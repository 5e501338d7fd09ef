// Writes a fuzzer's seed corpus into the folder given, one file per seed.
// For the loader: the valid models of the robustness sweeps and the scene
// files, from the model generator. With --declared, for the declared-size
// checks: a small mesh in each format the checks know, each behind the byte
// that chooses its extension (fuzz/declared_formats.h).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/declared_formats.h"
#include "tools/3ds_writer/writer.h"
#include "tools/modelgen/fixtures.h"
#include "tools/modelgen/shapes.h"

namespace {

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(&bytes[0], &value, 4);
  return bytes;
}

// The glTF file as a GLB: its JSON in the first chunk, then a small binary
// chunk, so that the walk over the chunks has two to go through.
std::string Glb(std::string json) {
  while (json.size() % 4) json += ' ';
  const std::string bin(8, '\0');
  const std::string body =
      U32(json.size()) + "JSON" + json + U32(bin.size()) + "BIN" + std::string(1, '\0') + bin;
  return "glTF" + U32(2) + U32(12 + body.size()) + body;
}

// A binary PLY whose face lists count their corners in doubles: a count
// of such a list must be read as the value it is and checked before use.
std::string WideCountPly(const models::Shape& shape) {
  std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                      std::to_string(shape.vertices.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(shape.faces.size()) +
                      "\nproperty list double int vertex_indices\nend_header\n";
  for (const auto& v : shape.vertices)
    for (double c : v) {
      const float f = static_cast<float>(c);
      bytes.append(reinterpret_cast<const char*>(&f), 4);
    }
  for (const auto& face : shape.faces) {
    const double three = 3;
    bytes.append(reinterpret_cast<const char*>(&three), 8);
    for (int corner : face) bytes += U32(static_cast<uint32_t>(corner));
  }
  return bytes;
}

bool Save(const std::string& path, const std::string& bytes) {
  return tds::SaveBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

int DeclaredSeeds(const std::string& folder) {
  const models::Shape ball = models::Icosphere(1);
  const std::vector<uint8_t> three_ds = models::ThreeDs(models::Scaled(ball, 100), "BALL");
  const struct {
    const char* name;
    const char* extension;
    std::string bytes;
  } seeds[] = {
      {"ascii", "ply", models::Ply(ball, false)},
      {"binary", "ply", models::Ply(ball, true)},
      {"wide-count", "ply", WideCountPly(ball)},
      {"ascii", "stl", models::Stl(ball)},
      {"binary", "stl", models::StlBinary(ball)},
      {"ball", "obj", models::Obj(ball)},
      {"ball", "3ds", std::string(three_ds.begin(), three_ds.end())},
      {"ball", "glb", Glb(models::Gltf({ball}, {{0, {0, 0, 0}, {1, 1, 1}}}))},
  };
  size_t written = 0;
  for (const auto& seed : seeds)
    for (size_t e = 0; e < fuzz::kDeclaredFormatCount; ++e)
      if (strcmp(fuzz::kDeclaredFormats[e], seed.extension) == 0) {
        const std::string path = folder + "/" + seed.name + "." + seed.extension;
        if (!Save(path, std::string(1, static_cast<char>(e)) + seed.bytes)) {
          fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
        ++written;
      }
  printf("%zu seeds in %s\n", written, folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--declared") == 0) return DeclaredSeeds(argv[2]);
  if (argc != 2) {
    fprintf(stderr, "usage: %s [--declared] FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<models::Model> models = models::SmallModels();
  for (const auto& more : {models::LimitModels(), models::SceneFiles()})
    models.insert(models.end(), more.begin(), more.end());
  for (const models::Model& m : models) {
    std::string path = std::string(argv[1]) + "/" + m.name + ".3ds";
    if (!tds::SaveBytes(path, m.bytes)) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  printf("%zu seeds in %s\n", models.size(), argv[1]);
  return 0;
}
