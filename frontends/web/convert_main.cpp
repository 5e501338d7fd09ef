// The page's conversion in WebAssembly, run by its worker: the mesh the
// import library read goes through the native converter's steps, compiled
// in (page_fit.h), and the page gets the checked OBJMODEL.3DS with the line
// the native tools print for it.
#include <emscripten.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "frontends/web/page_fit.h"

namespace {

EM_JS(void, Converted,
      (const uint8_t* file, int size, const char* outcome, int repeated, int reversed), {
        Module.converted({
          file : HEAPU8.slice(file, file + size),
          outcome : UTF8ToString(outcome),
          repeated : repeated,
          reversed : !!reversed
        });
      });

EM_JS(void, Judged, (const char* refused, int taken, const char* scaled), {
  Module.judged({refused : UTF8ToString(refused), taken : !!taken, scaled : UTF8ToString(scaled)});
});

EM_JS(void, Refused, (const char* problem), { Module.refused(UTF8ToString(problem)); });

}  // namespace

// Takes vertices points (three floats each) and faces triangles (three
// corner indices each) and hands the page the checked OBJMODEL.3DS
// (Module.converted) or the rest of the line on why there is none
// (Module.refused). The simplifier is the one the worker sets as
// Module.simplifier (simplifier_bridge.cpp).
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_fit(const float* xyz, int vertices,
                                                 const uint32_t* corners, int faces) {
  const page::PageFit fit = page::FitTriangles(xyz, vertices, corners, faces);
  if (!fit.ok) return Refused(fit.error.c_str());
  Converted(fit.file.data(), static_cast<int>(fit.file.size()), fit.outcome.c_str(),
            static_cast<int>(fit.repeated), fit.reversed);
}

// Judges the file the user picked, named name (UTF-8), size bytes at bytes,
// before any import, as the native tools do (page::JudgeFile), and hands the
// page the verdict (Module.judged).
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_judge(const char* name, const uint8_t* bytes,
                                                   int size) {
  const page::PageJudged judged =
      page::JudgeFile(name, std::string(reinterpret_cast<const char*>(bytes), size_t(size)));
  Judged(judged.refused.c_str(), judged.taken, judged.scaled.c_str());
}
