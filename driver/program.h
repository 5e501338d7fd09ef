// The program body: start-up, the frame loop and shut-down.
#pragma once

// The program's entry; ends the process through pc::Exit and never returns.
[[noreturn]] void ProgramMain();
void RenderFrame();
// Waits until FrameTicks is not 0, then sets it to 0 (a pass's second step).
void WaitForFrameTick();
// Selects every object of the model file and loads OBJMODEL.3DS into the
// scene store, exactly as start-up does; the result is LoadModel's.
bool LoadObjectModel();
