// One benchmark model loaded into the program's scene store on a virtual PC
// of its own, ready for the program's own pass (RenderFrame) or its stages
// (PrepareFrame, AccumulateFaceNormals, DrawFaces) to be timed.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "bench/models.h"
#include "pc/virtual/inspect.h"

namespace bench {

class Scene {
 public:
  // Writes the model into a fresh folder, makes the machine and runs the
  // program's start-up up to its handlers: load, mode set, tables.
  explicit Scene(const ModelShape& shape);
  ~Scene();
  const std::string& folder() const { return folder_; }
  vpc::InspectedMachine& machine() { return *machine_; }

 private:
  std::string folder_;
  std::unique_ptr<vpc::InspectedMachine> machine_;
};

// The whole file of the model at the capacity, as the loader reads it.
const ModelShape& CapacityModel();

}  // namespace bench
