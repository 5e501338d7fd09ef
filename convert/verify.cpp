// Runs the program's LoadObjectModel on the virtual PC with the file served
// as its model, and reads back what the loader stored, line by line.
#include "convert/verify.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "driver/program.h"
#include "driver/scene.h"
#include "loader/loader.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tools/3ds_writer/writer.h"

namespace fs = std::filesystem;

namespace convert {
namespace {

// The body runs in a child process of the machine; it says what the loader
// stored, or the loader's own line says why it refused.
void LoadBody() {
  LoaderInit();
  if (LoadObjectModel()) {
    SayLine("loaded %u %u", VertexCount, FaceCount);
    for (uint16_t i = 0; i < VertexCount; ++i)
      SayLine("%d %d %d", ModelVertices[i].X, ModelVertices[i].Y, ModelVertices[i].Z);
    for (uint16_t i = 0; i < FaceCount; ++i)
      SayLine("%u %u %u", Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
  }
  pc::Exit(0);
}

std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

// The body's lines back into a model; false when they are not all there.
bool ParseLoaded(const std::string& text, Model& model) {
  std::istringstream in(text);
  std::string word;
  size_t vertices = 0, faces = 0;
  if (!(in >> word >> vertices >> faces) || word != "loaded") return false;
  model.vertices.resize(vertices);
  model.faces.resize(faces);
  for (auto& v : model.vertices)
    for (int16_t& c : v)
      if (!(in >> c)) return false;
  for (auto& f : model.faces)
    for (uint16_t& c : f)
      if (!(in >> c)) return false;
  return true;
}

}  // namespace

void SayLine(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  pc::WriteLine(line);
}

Loaded LoadWithProgram(const std::string& path) {
  vpc::Config config;
  config.root_dir = fs::temp_directory_path().string();  // nothing else is opened
  config.mapped_files[MODEL_FILE_NAME] = fs::absolute(path).string();
#ifndef __EMSCRIPTEN__
  // The page's worker cannot fork; it checks in a fresh instance instead.
  config.isolate = true;
#endif
  config.hash_frames = false;
  const vpc::RunResult run = vpc::Machine(config).Run(LoadBody);
  Loaded loaded;
  loaded.accepted = ParseLoaded(run.stdout_text, loaded.model);
  if (!loaded.accepted) {
    loaded.model = Model();
    loaded.said = FirstLine(run.stdout_text);
    if (loaded.said.empty() && !run.failure.empty()) loaded.said = run.failure;
  }
  return loaded;
}

Verdict VerifyWithLoader(const std::vector<uint8_t>& file, const Model& expected) {
  Verdict verdict;
  std::string scratch = (fs::temp_directory_path() / "spin3ds-convert-XXXXXX").string();
  if (!mkdtemp(&scratch[0])) {
    verdict.problem = "cannot make a scratch folder to check the result in";
    return verdict;
  }
  const std::string path = (fs::path(scratch) / MODEL_FILE_NAME).string();
  if (!tds::SaveBytes(path, file)) {
    verdict.problem = "cannot write the scratch copy of the result";
  } else {
    const Loaded loaded = LoadWithProgram(path);
    if (!loaded.accepted) {
      verdict.problem = "the program's loader refused the result" +
                        (loaded.said.empty() ? std::string() : ": " + loaded.said);
    } else if (loaded.model.vertices != expected.vertices || loaded.model.faces != expected.faces) {
      verdict.problem = "the program's loader read back other data than was written";
    } else {
      verdict.accepted = true;
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return verdict;
}

}  // namespace convert
