// Writes the fuzzer's seed corpus: the valid models of the robustness sweeps,
// made with the 3DS writer, one file per model into the folder given.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/robustness/models.h"
#include "tools/3ds_writer/writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<robust::Model> models = robust::SmallModels();
  for (robust::Model& m : robust::LimitModels()) models.push_back(m);
  for (const robust::Model& m : models) {
    std::string path = std::string(argv[1]) + "/" + m.name + ".3ds";
    if (!tds::SaveBytes(path, m.bytes)) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  printf("%zu seeds in %s\n", models.size(), argv[1]);
  return 0;
}
