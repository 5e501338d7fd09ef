// The program body: start-up, the frame loop and shut-down.
#pragma once

// The model file the program opens in the current folder; its messages
// about the model name it too.
const char MODEL_FILE_NAME[] = "OBJMODEL.3DS";

// The program's entry; ends the process through pc::Exit and never returns.
[[noreturn]] void ProgramMain();
// One pass of the frame loop: FlipPages, WaitForFrameTick, ClearDrawPage,
// then PrepareFrame and DrawFaces (render/raster.h), which the benchmarks
// also time one by one.
void RenderFrame();
// Angles, transform, depth order, the face normals, intensities.
void PrepareFrame();
// Waits until FrameTicks is not 0, then sets it to 0 (a pass's second step).
void WaitForFrameTick();
// Selects every object of the model file and loads MODEL_FILE_NAME into the
// scene store, exactly as start-up does; the result is LoadModel's.
bool LoadObjectModel();
