// The two simplifier functions the converter's fit.cpp calls, for the page:
// there the simplifier is the npm build of the same library, which the
// worker loads and sets as Module.simplifier; its calls are synchronous.
// The arguments and results are those of meshoptimizer.h.
#include <emscripten.h>
#include <meshoptimizer.h>

namespace {

// Copies the indices and positions out of the heap, runs the simplifier's
// function, and writes what it returns to destination; returns its length.
EM_JS(size_t, SimplifyInPage,
      (int sloppy, unsigned* destination, const unsigned* indices, size_t index_count,
       const float* positions, size_t vertex_count, size_t stride, size_t target, float error),
      {
        const s = Module.simplifier;
        const corners = HEAPU32.slice(indices >> 2, (indices >> 2) + index_count);
        const floats = stride >> 2;
        const xyz = HEAPF32.slice(positions >> 2, (positions >> 2) + vertex_count * floats);
        const[out] = sloppy ? s.simplifySloppy(corners, xyz, floats, null, target, error)
                            : s.simplify(corners, xyz, floats, target, error, []);
        HEAPU32.set(out, destination >> 2);
        return out.length;
      });

}  // namespace

size_t meshopt_simplify(unsigned int* destination, const unsigned int* indices, size_t index_count,
                        const float* vertex_positions, size_t vertex_count,
                        size_t vertex_positions_stride, size_t target_index_count,
                        float target_error, unsigned int, float*) {
  return SimplifyInPage(0, destination, indices, index_count, vertex_positions, vertex_count,
                        vertex_positions_stride, target_index_count, target_error);
}

size_t meshopt_simplifySloppy(unsigned int* destination, const unsigned int* indices,
                              size_t index_count, const float* vertex_positions,
                              size_t vertex_count, size_t vertex_positions_stride,
                              size_t target_index_count, float target_error, float*) {
  return SimplifyInPage(1, destination, indices, index_count, vertex_positions, vertex_count,
                        vertex_positions_stride, target_index_count, target_error);
}
