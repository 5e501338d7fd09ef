// The whole-pixel scaler: two tables of repeat counts, then one pass per
// source row that widens it in place and copies it down.
#include "frontends/window/sharp_scaler.h"

#include <string.h>

namespace window {
namespace {

// One source row widened: the pixel copied as a unit of Bytes bytes, so that
// the compiler makes each copy a single store.
template <int Bytes>
void WidenRow(const uint8_t* from, const std::vector<int>& columns, uint8_t* to) {
  for (int count : columns) {
    uint8_t pixel[Bytes];
    memcpy(pixel, from, Bytes);
    for (int r = 0; r < count; ++r, to += Bytes) memcpy(to, pixel, Bytes);
    from += Bytes;
  }
}

}  // namespace

std::vector<int> RepeatCounts(int from, int to) {
  std::vector<int> counts(from > 0 ? from : 0);
  // ceil(i * to / from) for i = 0 .. from, in 64 bits against overflow.
  auto start = [&](int64_t i) { return static_cast<int>((i * to + from - 1) / from); };
  for (int i = 0; i < from; ++i) counts[i] = start(i + 1) - start(i);
  return counts;
}

void SharpScaler::Fit(int source_w, int source_h, int w, int h) {
  columns_ = RepeatCounts(source_w, w);
  rows_ = RepeatCounts(source_h, h);
  width_ = w;
}

void SharpScaler::Scale(const uint8_t* source, int bytes_per_pixel, uint8_t* out, int pitch) const {
  const size_t source_pitch = columns_.size() * bytes_per_pixel;
  const size_t row_bytes = static_cast<size_t>(width_) * bytes_per_pixel;
  for (int count : rows_) {
    if (count > 0) {
      switch (bytes_per_pixel) {
        case 1: WidenRow<1>(source, columns_, out); break;
        case 2: WidenRow<2>(source, columns_, out); break;
        case 3: WidenRow<3>(source, columns_, out); break;
        default: WidenRow<4>(source, columns_, out); break;
      }
      for (int r = 1; r < count; ++r) memcpy(out + r * pitch, out, row_bytes);
      out += count * pitch;
    }
    source += source_pitch;
  }
}

}  // namespace window
