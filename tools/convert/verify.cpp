// Runs LoadModel on the virtual PC over a scratch copy of the file, the way
// the program body calls it, and compares what it stored with the model.
#include "tools/convert/verify.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "driver/scene.h"
#include "loader/loader.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tools/3ds_writer/writer.h"

namespace fs = std::filesystem;

namespace convert {
namespace {

void Say(const char* format, ...) {
  char line[64];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  pc::WriteLine(line);
}

// The body runs in a child process of the machine; it says what the loader
// stored, or the loader's own line says why it refused.
void LoadBody() {
  LoaderInit();
  snprintf(ObjectNameFilter[0], sizeof ObjectNameFilter[0], "*");
  ObjectNameFilter[1][0] = '\0';
  if (LoadModel("OBJMODEL.3DS", DIVFACTOR, Faces, ARRAY_MAXFACES, ModelVertices, ARRAY_MAXCOORDS,
                FaceCount, VertexCount)) {
    Say("loaded %u %u", VertexCount, FaceCount);
    for (uint16_t i = 0; i < VertexCount; ++i)
      Say("%d %d %d", ModelVertices[i].X, ModelVertices[i].Y, ModelVertices[i].Z);
    for (uint16_t i = 0; i < FaceCount; ++i)
      Say("%u %u %u", Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
  }
  pc::Exit(0);
}

std::string Expected(const Model& model) {
  std::ostringstream text;
  text << "loaded " << model.vertices.size() << ' ' << model.faces.size() << "\r\n";
  for (const auto& v : model.vertices) text << v[0] << ' ' << v[1] << ' ' << v[2] << "\r\n";
  for (const auto& f : model.faces) text << f[0] << ' ' << f[1] << ' ' << f[2] << "\r\n";
  return text.str();
}

std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

Verdict VerifyWithLoader(const std::vector<uint8_t>& file, const Model& expected) {
  Verdict verdict;
  std::string scratch = (fs::temp_directory_path() / "spin3ds-convert-XXXXXX").string();
  if (!mkdtemp(&scratch[0])) {
    verdict.problem = "cannot make a scratch folder to check the result in";
    return verdict;
  }
  if (!tds::SaveBytes((fs::path(scratch) / "OBJMODEL.3DS").string(), file)) {
    verdict.problem = "cannot write the scratch copy of the result";
  } else {
    vpc::Config config;
    config.root_dir = scratch;
#ifndef __EMSCRIPTEN__
    // The page's worker cannot fork; it checks in a fresh instance instead.
    config.isolate = true;
#endif
    vpc::RunResult run = vpc::Machine(config).Run(LoadBody);
    if (run.stdout_text == Expected(expected)) {
      verdict.accepted = true;
    } else if (run.stdout_text.compare(0, 7, "loaded ") == 0) {
      verdict.problem = "the program's loader read back other data than was written";
    } else {
      const std::string said = FirstLine(run.stdout_text);
      verdict.problem =
          "the program's loader refused the result" + (said.empty() ? std::string() : ": " + said);
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return verdict;
}

}  // namespace convert
