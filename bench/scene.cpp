// The program's start-up up to its frame loop, on a virtual PC of the
// benchmark's own.
#include "bench/scene.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "driver/program.h"
#include "driver/scene.h"
#include "hw/hw.h"
#include "loader/loader.h"
#include "render/tables.h"
#include "tools/3ds_writer/writer.h"

namespace bench {
namespace {

// The machine's own bookkeeping stays out of the figures: with a port
// access charged at 1 ns a virtual retrace (and its scan-out) comes once in
// millions of accesses, and no port write is logged.
vpc::Config BenchConfig(const std::string& folder) {
  vpc::Config config;
  config.root_dir = folder;
  config.port_cost_ns = 1;
  config.port_write_log_limit = 0;
  return config;
}

int counter = 0;

}  // namespace

Scene::Scene(const ModelShape& shape) {
  folder_ = (std::filesystem::temp_directory_path() /
             ("spin3ds-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                .string();
  std::filesystem::create_directories(folder_);
  if (!tds::SaveBytes(folder_ + "/" + MODEL_FILE_NAME, SphereFile(shape))) {
    fprintf(stderr, "cannot write the model into %s\n", folder_.c_str());
    abort();
  }
  machine_ = std::make_unique<vpc::InspectedMachine>(BenchConfig(folder_));
  HardwareInit();
  LoaderInit();
  if (!LoadObjectModel() || FaceCount != FacesOf(shape)) {
    fprintf(stderr, "the model %s did not load whole\n", shape.name);
    abort();
  }
  InitModeX();
  InitShading();
}

Scene::~Scene() {
  machine_.reset();
  std::filesystem::remove_all(folder_);
}

const ModelShape& CapacityModel() { return kModels[3]; }

}  // namespace bench
