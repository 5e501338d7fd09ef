// One benchmark model loaded into the program's scene store on a virtual PC
// of its own, with the stages of a pass callable one by one as RenderFrame
// calls them (without its wait for the frame tick).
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

  // The stages, in the order of a pass.
  static void Prepare();  // angles, transform, depth order, normals, intensities
  static void NormalLoop();
  static void DrawLoop();  // facing test, column table, spans: back to front
  static void Pass();      // flip, clear, Prepare, DrawLoop

 private:
  std::string folder_;
  std::unique_ptr<vpc::InspectedMachine> machine_;
};

// The whole file of the model at the capacity, as the loader reads it.
const ModelShape& CapacityModel();

}  // namespace bench
