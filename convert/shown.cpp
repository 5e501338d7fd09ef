// The program turns the model about its origin and projects it from an eye
// 800 units away; the farthest vertex from the origin sets how far the
// picture reaches, whatever the angles.
#include "convert/shown.h"

#include <algorithm>
#include <cmath>

#include "convert/pipeline.h"

namespace convert {
namespace {

const int kScreenRows = 200;

// The rows from the centre of the screen that a point at distance r from
// the model's origin can reach while the model turns (see kModelRadius).
double RowsFromCentre(double r) {
  return r < 800 ? 256 * r / std::sqrt(800.0 * 800 - r * r) : HUGE_VAL;
}

}  // namespace

std::string ShowsBadly(const Model& loaded) {
  double farthest = 0;
  for (const auto& v : loaded.vertices)
    farthest = std::max(farthest,
                        std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
  const double reach = RowsFromCentre(farthest);
  // Rows reach 100 up and 99 down from the centre.
  const long rows = std::lround(2 * reach);
  if (reach > 99) return "the program takes it but it reaches past the screen as it turns";
  if (rows < kScreenRows / 3)
    return "the program takes it but shows it " + Counted(std::max(1L, rows), "row", "rows") +
           " high";
  return "";
}

std::string CutShort(const std::string& name, const std::string& missing) {
  return name + " looks damaged or cut short: " + missing;
}

std::string ScaledToFit(const std::string& name, const std::string& badly) {
  return name + ": " + badly + "; scaled to fit";
}

}  // namespace convert
