// The loader's runs on the virtual PC: a program body that loads like the
// real one and reports the stored mesh, and the fixtures most tests share.
#include "tests/loader/load_run.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "driver/scene.h"
#include "loader/loader.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"

namespace loadtest {
namespace {

// The machine runs the body in a child process that starts as a copy of the
// test, so the body finds its job here.
Job CurrentJob;

void Say(const char* format, long a, long b = 0, long c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c);
  pc::WriteLine(line);
}

// Runs at every end, also when the loader ends the program from inside.
void ReportCounts() {
  Say("counts %ld %ld", VertexCount, FaceCount);
  char line[300];
  std::snprintf(line, sizeof line, "filter %s", ObjectNameFilter[0]);
  pc::WriteLine(line);
}

void LoadBody() {
  pc::SetExitHead(ReportCounts);
  LoaderInit();
  for (size_t i = 0; i < CurrentJob.filter.size(); ++i)
    std::snprintf(ObjectNameFilter[i], 256, "%s", CurrentJob.filter[i].c_str());
  // Counts a failed open must leave alone.
  VertexCount = 0xBEEF;
  FaceCount = 0xBEEF;
  if (LoadModel(CurrentJob.model_name.c_str(), DIVFACTOR, Faces, ARRAY_MAXFACES, ModelVertices,
                ARRAY_MAXCOORDS, FaceCount, VertexCount)) {
    pc::WriteLine("loaded");
    for (uint16_t i = 0; i < VertexCount; ++i)
      Say("v %ld %ld %ld", ModelVertices[i].X, ModelVertices[i].Y, ModelVertices[i].Z);
    for (uint16_t i = 0; i < FaceCount; ++i)
      Say("f %ld %ld %ld", Faces[i].Vertex1, Faces[i].Vertex2, Faces[i].Vertex3);
  }
  pc::Exit(0);
}

bool Starts(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void Parse(Outcome& o) {
  std::string text = o.stdout_text;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 2;
    std::istringstream in(line.substr(line.find(' ') + 1));
    if (line == "loaded") {
      o.returned_true = true;
    } else if (Starts(line, "v ")) {
      std::array<int, 3> v;
      in >> v[0] >> v[1] >> v[2];
      o.vertices.push_back(v);
    } else if (Starts(line, "f ")) {
      std::array<unsigned, 3> f;
      in >> f[0] >> f[1] >> f[2];
      o.faces.push_back(f);
    } else if (Starts(line, "counts ")) {
      in >> o.vertex_count >> o.face_count;
    } else if (Starts(line, "filter ")) {
      o.filter_entry_1 = line.substr(7);
    } else {
      o.messages.push_back(line);
    }
  }
}

}  // namespace

Outcome Run(const Folder& folder, const Job& job) {
  CurrentJob = job;
  vpc::Config config;
  config.root_dir = folder.path();
  config.isolate = true;
  vpc::Machine machine(config);
  vpc::RunResult r = machine.Run(LoadBody);
  Outcome o;
  o.exit_code = r.exit_code;
  o.video_mode_changed = r.video_mode_changed;
  o.stdout_text = r.stdout_text;
  Parse(o);
  return o;
}

Outcome Load(const std::vector<uint8_t>& file, const Job& job) {
  Folder folder;
  folder.Put("OBJMODEL.3DS", file);
  return Run(folder, job);
}

void WriteObject(tds::Writer& w, int k, const std::string& name) {
  float x = static_cast<float>(k) + 0.5f;
  w.Object(name).Mesh();
  w.VertexList({{x, 0, 0}, {x, 1, 0}, {x, 0, 1}}).FaceList({{0, 1, 2}});
  w.End().End();
}

std::vector<uint8_t> Objects(const std::vector<std::string>& names) {
  tds::Writer w;
  w.Main().Editor();
  for (size_t k = 0; k < names.size(); ++k) WriteObject(w, static_cast<int>(k), names[k]);
  return w.End().End().Data();
}

std::vector<int> LoadedObjects(const Outcome& outcome) {
  std::vector<int> loaded;
  for (size_t i = 0; i < outcome.vertices.size(); i += 3)
    loaded.push_back((outcome.vertices[i][0] - 2) / 5);
  return loaded;
}

std::vector<tds::Face> SameFace(int count) {
  return std::vector<tds::Face>(static_cast<size_t>(count), tds::Face{0, 1, 2});
}

}  // namespace loadtest
