// Writes the fuzzer's seed corpus: the valid models of the robustness sweeps
// and the scene files, from the model generator, one file per model into the
// folder given.
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/3ds_writer/writer.h"
#include "tools/modelgen/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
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
