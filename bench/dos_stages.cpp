// Stage-cost builds of the frame-counting program: the linker sends the
// frame loop's calls of one stage here (--wrap), which runs it twice or not
// at all. The change in a frame's time is that stage's cost. Doubling is
// used where a second run repeats the same work on the same data and leaves
// the frame as it was; skipping where the frame's other work does not
// depend on what the stage produced.
#include <stdint.h>

#define REAL(name) __real_##name
#define WRAP(name) __wrap_##name

extern "C" {
#if SPIN3DS_STAGE == 1  // the page clear: skipped, nothing reads the page
void WRAP(_Z13ClearDrawPagev)() {}
#elif SPIN3DS_STAGE == 2  // rotation and projection: a second run, same result
void REAL(_Z17TransformVerticesv)();
void WRAP(_Z17TransformVerticesv)() {
  REAL(_Z17TransformVerticesv)();
  REAL(_Z17TransformVerticesv)();
}
#elif SPIN3DS_STAGE == 3  // depth keys: a second run, same keys
void REAL(_Z17ComputeFaceDepthsv)();
void WRAP(_Z17ComputeFaceDepthsv)() {
  REAL(_Z17ComputeFaceDepthsv)();
  REAL(_Z17ComputeFaceDepthsv)();
}
#elif SPIN3DS_STAGE == 4  // the sort: skipped, the faces keep their order
void WRAP(_Z9SortFacesss)(int16_t, int16_t) {}
#elif SPIN3DS_STAGE == 5  // face normals: skipped, the vertex normals stay 0
void WRAP(_Z21AccumulateFaceNormalsv)() {}
#elif SPIN3DS_STAGE == 6  // intensities: skipped, every shade stays 0
void WRAP(_Z18ComputeIntensitiesv)() {}
#elif SPIN3DS_STAGE == 7  // facing tests and face fills: skipped, nothing reads the page
void WRAP(_Z9DrawFacesv)() {}
#endif
}
