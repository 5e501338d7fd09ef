// Runs the program's LoadObjectModel on the virtual PC with the file served
// as its model, and reads back what the loader stored, line by line.
#include "convert/verify.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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
  // The loader's counts are 16-bit; anything larger is not its line.
  if (vertices > UINT16_MAX || faces > UINT16_MAX) return false;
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

namespace {

// The loader's run over the model file that config serves.
Loaded LoadServed(vpc::Config config) {
  config.root_dir = ScratchRoot();  // nothing else is opened
#ifndef __EMSCRIPTEN__
  // The page's worker cannot fork; it checks in a fresh instance instead.
  config.isolate = true;
#endif
  // The converter gives reading its largest inputs two minutes; the loader
  // reads a model of at most 64K vertices and faces in well under a second.
  config.isolate_seconds = 120;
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

}  // namespace

Loaded LoadWithProgram(const std::string& path) {
  vpc::Config config;
  config.mapped_files[MODEL_FILE_NAME] = fs::absolute(path).string();
  return LoadServed(config);
}

std::string ScratchRoot() {
  std::error_code code;
  const fs::path folder = fs::temp_directory_path(code);
  return code ? "/tmp" : folder.string();
}

std::string WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return strerror(errno);
    if (n == 0) return "nothing could be written";
    done += static_cast<size_t>(n);
  }
  return "";
}

namespace {

Verdict Judge(const Loaded& loaded, const Model& expected) {
  Verdict verdict;
  if (!loaded.accepted) {
    verdict.problem = "the program's loader refused the result" +
                      (loaded.said.empty() ? std::string() : ": " + loaded.said);
  } else if (loaded.model.vertices != expected.vertices || loaded.model.faces != expected.faces) {
    verdict.problem = "the program's loader read back other data than was written";
  } else {
    verdict.accepted = true;
  }
  return verdict;
}

}  // namespace

#ifndef __EMSCRIPTEN__
// The result is checked from memory: the loader's run is served the bytes
// as its model file, and nothing is left on disk whatever stops the
// converter.
Verdict VerifyWithLoader(const std::vector<uint8_t>& file, const Model& expected) {
  vpc::Config config;
  config.memory_files[MODEL_FILE_NAME] = std::make_shared<const std::vector<uint8_t>>(file);
  return Judge(LoadServed(config), expected);
}
#else
namespace {

Verdict Unable(const std::string& problem) {
  Verdict verdict;
  verdict.ran = false;
  verdict.problem = problem;
  return verdict;
}

}  // namespace

Verdict VerifyWithLoader(const std::vector<uint8_t>& file, const Model& expected) {
  std::string scratch = (fs::path(ScratchRoot()) / "spin3ds-convert-XXXXXX").string();
  if (!mkdtemp(&scratch[0]))
    return Unable(std::string("cannot make a scratch folder: ") + strerror(errno));
  const std::string path = (fs::path(scratch) / MODEL_FILE_NAME).string();
  const Verdict verdict = tds::SaveBytes(path, file)
                              ? Judge(LoadWithProgram(path), expected)
                              : Unable("cannot write the scratch copy of the result");
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return verdict;
}
#endif

}  // namespace convert
