// Writes the benchmark models into a folder, one NAME.3DS each, and lists
// them with their face counts (used by bench/run for the frame-hash check).
#include <cstdio>
#include <string>

#include "bench/models.h"
#include "tools/3ds_writer/writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: spin3ds-bench-models FOLDER\n");
    return 2;
  }
  for (int i = 0; i < bench::kModelCount; ++i) {
    const bench::ModelShape& shape = bench::kModels[i];
    const std::string path = std::string(argv[1]) + "/" + shape.name + ".3DS";
    if (!tds::SaveBytes(path, bench::SphereFile(shape))) {
      std::fprintf(stderr, "spin3ds-bench-models: cannot write %s\n", path.c_str());
      return 2;
    }
    std::printf("%s %d\n", shape.name, bench::FacesOf(shape));
  }
  return 0;
}
