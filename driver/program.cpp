// The program body: brings the modules up in order, loads the model, runs
// one pass of the frame loop per frame tick until Esc is released, and gives
// the machine back.
#include "driver/program.h"

#include "driver/scene.h"
#include "hw/hw.h"
#include "loader/loader.h"
#include "pc/platform.h"
#include "render/depth.h"
#include "render/raster.h"
#include "render/shading.h"
#include "render/tables.h"
#include "render/transform.h"

namespace {
const char QUIT_KEY = 'e';  // the scancode table's character for Esc
}

// Interrupts are off from the test to the HLT: a tick that came in between
// would be served before the HLT, which would then sleep through the next
// frame. Ticks that came while the last pass ran are dropped, not made up.
void WaitForFrameTick() {
  pc::DisableInterrupts();
  while (FrameTicks == 0) {
    pc::EnableAndHalt();
    pc::DisableInterrupts();
  }
  FrameTicks = 0;
  pc::EnableInterrupts();
}

void RenderFrame() {
  FlipPages();
  WaitForFrameTick();
  ClearDrawPage();
  PrepareFrame();
  DrawFaces();
}

void PrepareFrame() {
  AdvanceAngles();
  TransformVertices();
  ComputeFaceDepths();
  SortFaces(0, static_cast<int16_t>(FaceCount - 1));
  AccumulateFaceNormals();
  ComputeIntensities();
}

bool LoadObjectModel() {
  ObjectNameFilter[0][0] = '*';
  ObjectNameFilter[0][1] = 0;
  ObjectNameFilter[1][0] = 0;
  return LoadModel(MODEL_FILE_NAME, DIVFACTOR, Faces, ARRAY_MAXFACES, ModelVertices,
                   ARRAY_MAXCOORDS, FaceCount, VertexCount);
}

void ProgramMain() {
  HardwareInit();
  LoaderInit();
  if (!LoadObjectModel()) pc::Exit(0);  // the loader has said why
  InitModeX();
  InitShading();
  InstallHandlers();
  do {
    RenderFrame();
  } while (LastKey != QUIT_KEY);
  RemoveHandlers();
  SetTextMode();
  pc::Exit(0);
}
