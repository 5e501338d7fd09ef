// Benchmarks of every stage of a pass on the virtual PC, a whole pass
// with its tick at hand, the loader on a file at the capacity, and the floor:
// the bytes a pass must write at the least, written with memset.
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench/scene.h"
#include "driver/program.h"
#include "driver/scene.h"
#include "hw/hw.h"
#include "loader/loader.h"
#include "pc/virtual/inspect.h"
#include "render/raster.h"
#include "render/shading.h"
#include "render/depth.h"
#include "render/transform.h"

namespace {

const int kStagedModels = 4;  // the spheres that stay on screen
const uint16_t kPageBytes = BYTES_PER_ROW * pc::SCREEN_HEIGHT;
// Frames whose coverage the floor writes in turn.
const int kFloorFrames = 32;
const uint8_t kUntouched = 0xFF;  // no shade reaches it: intensities are 0 to 64

const bench::ModelShape& Model(const benchmark::State& state) {
  return bench::kModels[state.range(0)];
}

// Pausing the timer costs more than some stages take: the stages that need
// a fresh frame before each run time themselves around the stage alone.
template <typename Stage>
void TimeStage(benchmark::State& state, Stage stage) {
  const auto start = std::chrono::steady_clock::now();
  stage();
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(taken.count());
}

void Label(benchmark::State& state) {
  state.SetLabel(Model(state).name);
  state.counters["faces"] = bench::FacesOf(Model(state));
}

void BM_ClearDrawPage(benchmark::State& state) {
  bench::Scene scene(Model(state));
  for (auto _ : state) ClearDrawPage();
  Label(state);
}

void BM_TransformVertices(benchmark::State& state) {
  bench::Scene scene(Model(state));
  for (auto _ : state) {
    AdvanceAngles();
    TransformVertices();
  }
  Label(state);
}

// Each sort starts from the order the previous frame's sort left.
void BM_DepthOrder(benchmark::State& state) {
  bench::Scene scene(Model(state));
  for (auto _ : state) {
    AdvanceAngles();
    TransformVertices();
    TimeStage(state, [] {
      ComputeFaceDepths();
      SortFaces(0, static_cast<int16_t>(FaceCount - 1));
    });
  }
  Label(state);
}

void BM_NormalLoop(benchmark::State& state) {
  bench::Scene scene(Model(state));
  PrepareFrame();
  for (auto _ : state) AccumulateFaceNormals();
  Label(state);
}

void BM_IntensityLoop(benchmark::State& state) {
  bench::Scene scene(Model(state));
  PrepareFrame();
  for (auto _ : state) ComputeIntensities();
  Label(state);
}

void BM_DrawLoop(benchmark::State& state) {
  bench::Scene scene(Model(state));
  for (auto _ : state) {
    PrepareFrame();
    TimeStage(state, DrawFaces);
  }
  Label(state);
}

// The program's own pass, its tick handed to it: no handler is installed to
// give one.
void BM_Pass(benchmark::State& state) {
  bench::Scene scene(Model(state));
  for (auto _ : state) {
    FrameTicks = 1;
    RenderFrame();
  }
  Label(state);
}

// A run of bytes one plane holds after a pass: [offset, offset + length).
struct Run {
  uint8_t plane;
  uint16_t offset;
  uint16_t length;
};

// The bytes a frame's faces cover, found by drawing it onto a page filled
// with a value no face writes, then reading the planes back.
std::vector<Run> CoveredRuns(vpc::InspectedMachine& machine) {
  for (int p = 0; p < 4; ++p) memset(machine.Plane(p) + DrawPage, kUntouched, kPageBytes);
  PrepareFrame();
  DrawFaces();
  std::vector<Run> runs;
  for (int p = 0; p < 4; ++p) {
    const uint8_t* page = machine.Plane(p) + DrawPage;
    for (uint16_t at = 0; at < kPageBytes;) {
      if (page[at] == kUntouched) {
        ++at;
        continue;
      }
      uint16_t end = at;
      while (end < kPageBytes && page[end] != kUntouched) ++end;
      runs.push_back({static_cast<uint8_t>(p), at, static_cast<uint16_t>(end - at)});
      at = end;
    }
  }
  return runs;
}

// The floor of a pass: the page cleared in four planes and every covered
// byte written once, each by memset straight into the virtual VGA's planes.
void BM_Floor(benchmark::State& state) {
  bench::Scene scene(Model(state));
  vpc::InspectedMachine& machine = scene.machine();
  std::vector<std::vector<Run>> frames;
  double covered = 0;
  for (int f = 0; f < kFloorFrames; ++f) {
    frames.push_back(CoveredRuns(machine));
    for (const Run& r : frames.back()) covered += r.length;
  }
  size_t frame = 0;
  for (auto _ : state) {
    uint8_t* planes[4];
    for (int p = 0; p < 4; ++p) {
      planes[p] = machine.Plane(p) + DrawPage;
      memset(planes[p], 0, kPageBytes);
    }
    for (const Run& r : frames[frame]) memset(planes[r.plane] + r.offset, 1, r.length);
    benchmark::ClobberMemory();
    if (++frame == frames.size()) frame = 0;
  }
  Label(state);
  state.counters["covered"] = covered / kFloorFrames;
}

void BM_LoadModel(benchmark::State& state) {
  bench::Scene scene(bench::CapacityModel());
  for (auto _ : state) {
    LoaderInit();
    benchmark::DoNotOptimize(LoadObjectModel());
  }
  state.SetLabel(bench::CapacityModel().name);
  state.counters["faces"] = FaceCount;
  state.counters["vertices"] = VertexCount;
}

}  // namespace

BENCHMARK(BM_ClearDrawPage)->DenseRange(0, kStagedModels - 1);
BENCHMARK(BM_TransformVertices)->DenseRange(0, kStagedModels - 1);
BENCHMARK(BM_DepthOrder)->DenseRange(0, kStagedModels - 1)->UseManualTime();
BENCHMARK(BM_NormalLoop)->DenseRange(0, kStagedModels - 1);
BENCHMARK(BM_IntensityLoop)->DenseRange(0, kStagedModels - 1);
BENCHMARK(BM_DrawLoop)->DenseRange(0, kStagedModels - 1)->UseManualTime();
BENCHMARK(BM_Pass)->DenseRange(0, kStagedModels - 1);
BENCHMARK(BM_Floor)->DenseRange(0, kStagedModels - 1);
BENCHMARK(BM_LoadModel);

BENCHMARK_MAIN();
