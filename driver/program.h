// The program body: start-up, the frame loop and shut-down.
#pragma once

// The program's entry; ends the process through pc::Exit and never returns.
[[noreturn]] void ProgramMain();
void RenderFrame();
