// libFuzzer target: the bytes become OBJMODEL.3DS on the virtual PC, the
// program's loader reads them, and every model it accepts is drawn for a few
// passes from orientations taken from the bytes, so that the arithmetic of
// accepted models runs under the sanitizers too.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "driver/program.h"
#include "driver/scene.h"
#include "hw/hw.h"
#include "loader/loader.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "render/tables.h"

namespace {

const int PASSES = 4;

vpc::Machine* TheMachine;
std::string ModelPath;
uint32_t Orientation;  // seeds the angles of the passes
bool Loaded;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  fprintf(stderr, "fuzz_loader: %s: %s\n", what, detail.c_str());
  abort();
}

// What the renderer relies on without checking (the scene store's
// invariants after a load that returned true).
void CheckScene() {
  if (VertexCount < 1 || VertexCount > ARRAY_MAXCOORDS + 1)
    Finding("vertex count out of range", std::to_string(VertexCount));
  if (FaceCount < 1 || FaceCount > ARRAY_MAXFACES + 1)
    Finding("face count out of range", std::to_string(FaceCount));
  for (uint16_t i = 0; i < VertexCount; ++i) {
    const ModelVertex& v = ModelVertices[i];
    const int16_t c[3] = {v.X, v.Y, v.Z};
    for (int16_t x : c)
      if (x < -COORDINATE_LIMIT || x > COORDINATE_LIMIT)
        Finding("coordinate out of range", std::to_string(x));
  }
  for (uint16_t i = 0; i < FaceCount; ++i) {
    const FaceRecord& f = Faces[i];
    if (f.Vertex1 >= VertexCount || f.Vertex2 >= VertexCount || f.Vertex3 >= VertexCount)
      Finding("face index past the vertices", std::to_string(i));
  }
}

// The program body up to its frame loop, with the loop's passes run
// directly: no handlers are installed, so each pass is handed its tick.
void FuzzBody() {
  Loaded = false;
  HardwareInit();
  LoaderInit();
  if (!LoadObjectModel()) pc::Exit(0);
  Loaded = true;
  CheckScene();
  InitModeX();
  InitShading();
  uint32_t h = Orientation;
  for (int pass = 0; pass < PASSES; ++pass) {
    AngleXY = static_cast<uint16_t>(h & 511);
    AngleYZ = static_cast<uint16_t>((h >> 9) & 511);
    AngleXZ = static_cast<uint16_t>((h >> 18) & 511);
    h = h * 2654435761u + 0x9E3779B9u;
    FrameTicks = 1;
    RenderFrame();
  }
  SetTextMode();
  pc::Exit(0);
}

bool KnownMessage(const std::string& text) {
  static const char* const kAfterName[] = {
      " is not a 3DS file.\r\n",
      " holds no triangle mesh.\r\n",
      " ends too early.\r\n",
  };
  for (const char* rest : kAfterName)
    if (text == MODEL_FILE_NAME + std::string(rest)) return true;
  static const char* const kLines[] = {
      "Too many coordinates. Increase ARRAY_MAXCOORDS constant.\r\n",
      "Too many faces. Increase ARRAY_MAXFACES constant.\r\n",
      "Coordinates too large for world. Increase DIVFACTOR constant.\r\n",
      "Face refers to a missing vertex. Check the model file.\r\n",
  };
  for (const char* line : kLines)
    if (text == line) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder in memory when there is one: every input is written to it.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/spin3ds-fuzz-XXXXXX";
  if (!mkdtemp(&pattern[0])) Finding("cannot make a folder", pattern);
  ModelPath = pattern + "/" + MODEL_FILE_NAME;
  vpc::Config config;
  config.root_dir = pattern;
  config.port_write_log_limit = 0;
  TheMachine = new vpc::Machine(config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(ModelPath.c_str(), "wb");
  if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0)
    Finding("cannot write the model", ModelPath);
  Orientation = 2166136261u;
  for (size_t i = 0; i < size; ++i) Orientation = (Orientation ^ data[i]) * 16777619u;

  vpc::RunResult r = TheMachine->Run(FuzzBody);
  if (!r.failure.empty()) Finding("machine failure", r.failure);
  if (r.exit_code != 0) Finding("exit code", std::to_string(r.exit_code));
  if (Loaded) {
    if (!r.stdout_text.empty()) Finding("a loaded model printed", r.stdout_text);
  } else {
    if (r.video_mode_changed) Finding("the display was touched", r.stdout_text);
    if (!KnownMessage(r.stdout_text)) Finding("unexpected output", r.stdout_text);
  }
  return 0;
}
