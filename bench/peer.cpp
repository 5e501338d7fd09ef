// The peer: the same projected, shaded triangles of the same frames as the
// program draws, given to Mesa's software renderer through OSMesa into a
// 320x200 buffer, Gouraud-shaded, no depth test, in the program's back-to-
// front order, each frame ended with glFinish. The driver is Mesa's choice:
// GALLIUM_DRIVER=softpipe selects softpipe, LP_NUM_THREADS=1 one llvmpipe
// rendering thread and LP_NUM_THREADS=0 none besides the caller (bench/run
// runs each).
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/scene.h"
#include "driver/program.h"
#include "driver/scene.h"
#include "hw/hw.h"
#include "pc/virtual/inspect.h"
#include "render/raster.h"

namespace {

const int kWidth = pc::SCREEN_WIDTH, kHeight = pc::SCREEN_HEIGHT;
const int kFrames = 64;  // frames drawn in turn

struct PeerVertex {
  GLshort x, y;
  GLubyte rgba[4];
};

// Every face the program draws this frame, farthest first, with the colour
// its palette gives each corner's shade.
std::vector<PeerVertex> FrameTriangles(const vpc::InspectedMachine& machine) {
  std::vector<PeerVertex> out;
  for (uint16_t i = FaceCount; i-- > 0;) {
    const FaceRecord& f = Faces[i];
    if (!FacingTest(f.Vertex1, f.Vertex2, f.Vertex3)) continue;
    for (uint16_t v : {f.Vertex1, f.Vertex2, f.Vertex3}) {
      const ViewVertex& w = ViewVertices[v];
      const uint8_t* dac = machine.DacEntry(static_cast<uint8_t>(w.Intensity));
      out.push_back({w.ScreenX,
                     w.ScreenY,
                     {static_cast<GLubyte>(dac[0] << 2), static_cast<GLubyte>(dac[1] << 2),
                      static_cast<GLubyte>(dac[2] << 2), 255}});
    }
  }
  return out;
}

void BM_Peer(benchmark::State& state) {
  std::vector<std::vector<PeerVertex>> frames;
  {
    bench::Scene scene(bench::kModels[state.range(0)]);
    for (int f = 0; f < kFrames; ++f) {
      PrepareFrame();
      frames.push_back(FrameTriangles(scene.machine()));
    }
  }
  std::vector<GLubyte> buffer(kWidth * kHeight * 4);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
  if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, kHeight, 0, -1, 1);  // pixel coordinates, rows downwards
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glClearColor(0, 0, 0, 1);
  size_t frame = 0;
  for (auto _ : state) {
    const std::vector<PeerVertex>& t = frames[frame];
    glClear(GL_COLOR_BUFFER_BIT);
    glVertexPointer(2, GL_SHORT, sizeof(PeerVertex), &t[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PeerVertex), t[0].rgba);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(t.size()));
    glFinish();
    if (++frame == frames.size()) frame = 0;
  }
  state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  state.counters["faces"] = bench::FacesOf(bench::kModels[state.range(0)]);
  OSMesaDestroyContext(context);
}

}  // namespace

BENCHMARK(BM_Peer)->DenseRange(0, 3)->UseRealTime();

BENCHMARK_MAIN();
