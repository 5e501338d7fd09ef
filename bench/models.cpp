// The benchmark models' table, and their files from the model generator's
// UV spheres, wound so that the program's facing test keeps the outside.
#include "bench/models.h"

#include "tools/modelgen/shapes.h"

namespace bench {

const ModelShape kModels[] = {
    {"sphere48", 6, 5, 36.0f, false, false},    {"sphere200", 10, 11, 36.0f, false, false},
    {"sphere600", 20, 16, 36.0f, false, false}, {"sphere1201", 24, 26, 36.0f, true, false},
    {"border1201", 24, 26, 78.0f, true, true},
};
const int kModelCount = sizeof kModels / sizeof kModels[0];

int FacesOf(const ModelShape& shape) {
  return 2 * shape.segments * (shape.rings - 1) + (shape.capacity ? 1 : 0);
}

std::vector<uint8_t> SphereFile(const ModelShape& shape) {
  const models::Shape sphere =
      models::UvSphere(shape.segments, shape.rings, shape.radius, shape.cubic);
  return models::ThreeDs(shape.capacity ? models::AtCapacity(sphere) : sphere, shape.name);
}

}  // namespace bench
