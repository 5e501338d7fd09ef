// The in-process loading rig. The loader's state is set afresh by every
// LoadModel call, so runs in one process do not disturb each other, and a
// sweep of thousands of files costs no fork per file.
#include "tests/robustness/rig.h"

#include "driver/program.h"
#include "driver/scene.h"
#include "loader/loader.h"
#include "pc/platform.h"

namespace robust {
namespace {

bool Returned;

void LoadBody() {
  Returned = false;
  LoaderInit();
  Returned = LoadObjectModel();
  pc::Exit(0);
}

}  // namespace

LoadRig::LoadRig(vpc::Config config) {
  config.root_dir = folder_.path();
  config.isolate = false;
  config.port_write_log_limit = 0;
  machine_ = new vpc::Machine(config);
}

LoadRig::~LoadRig() { delete machine_; }

LoadResult LoadRig::Load(const std::vector<uint8_t>& file) {
  folder_.Put("OBJMODEL.3DS", file);
  vpc::RunResult r = machine_->Run(LoadBody);
  LoadResult out;
  out.exit_code = r.exit_code;
  out.stdout_text = r.stdout_text;
  out.failure = r.failure;
  out.video_mode_changed = r.video_mode_changed;
  if (Returned) {
    for (uint16_t i = 0; i < VertexCount; ++i)
      out.got.vertices.push_back({ModelVertices[i].X, ModelVertices[i].Y, ModelVertices[i].Z});
    for (uint16_t i = 0; i < FaceCount; ++i)
      out.got.faces.push_back({Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3});
  }
  const std::string& text = r.stdout_text;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    out.got.message = text.substr(0, text.size() - 2);
  else
    out.got.message = text;
  return out;
}

std::string Compare(const LoadResult& r, const Expected& e) {
  if (!r.failure.empty()) return "machine failure: " + r.failure;
  if (r.exit_code != 0) return "exit code " + std::to_string(r.exit_code);
  if (r.video_mode_changed) return "the display was touched";
  if (r.got.message != e.message)
    return "said \"" + r.got.message + "\", expected \"" + e.message + "\"";
  if (r.got.vertices != e.vertices) return "stored other vertices";
  if (r.got.faces != e.faces) return "stored other faces";
  return "";
}

}  // namespace robust
