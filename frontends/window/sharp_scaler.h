// Nearest-neighbour scaling by whole pixels to any size, for presenting
// without a GPU: each source pixel becomes a block of whole destination
// pixels, blocks differing by at most one pixel, so the picture stays sharp.
#pragma once
#include <stdint.h>

#include <vector>

namespace window {

// How many of `to` destination pixels each of `from` source pixels becomes:
// source pixel i covers destination pixels [ceil(i * to / from),
// ceil((i + 1) * to / from)), so the counts add up to `to` and the centre
// of each source pixel's span lands in its own block.
std::vector<int> RepeatCounts(int from, int to);

class SharpScaler {
 public:
  // Prepares for source_w x source_h pixels into a w x h rectangle.
  void Fit(int source_w, int source_h, int w, int h);
  // Scales packed rows of source_w pixels of bytes_per_pixel bytes (1 to 4)
  // into the rectangle whose top-left pixel is at out, rows pitch bytes
  // apart. Each source row is expanded once; its repeats are copies of it.
  void Scale(const uint8_t* source, int bytes_per_pixel, uint8_t* out, int pitch) const;

 private:
  std::vector<int> columns_;
  std::vector<int> rows_;
  int width_ = 0;
};

}  // namespace window
