// The conversion's fidelity and speed: each fixture kind (spin3ds-modelgen
// kinds), each real file under ../shared/models/real and a dense OBJ of
// about 1.3 million faces, without and with normals, converted, with the
// outlines' overlap from every axis view at 400x400 (after the best of the
// 24 axis turns), the front faces shown against the original's, the
// capacity used, the time of each simplification tried and the
// converter's peak memory (the import's child process apart, whose own
// largest peak follows the table). Writes a Markdown table on stdout.
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/import.h"
#include "convert/pipeline.h"
#include "tools/3ds_writer/writer.h"
#include "tools/modelgen/kinds.h"
#include "tools/modelgen/shapes.h"

namespace fs = std::filesystem;

namespace {

const int kPicture = 400;

// The peak resident memory of this process since the last ResetPeak, in
// MB: Linux keeps it as VmHWM and lets a process set it back to what it
// holds now.
void ResetPeak() {
  FILE* refs = fopen("/proc/self/clear_refs", "w");
  if (!refs) return;
  fputs("5", refs);
  fclose(refs);
}

double PeakMegabytes() {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kilobytes = 0;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) break;
  fclose(status);
  return kilobytes / 1024.0;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Row(const std::string& name, const std::string& path) {
  convert::Limits limits;
  limits.seconds = 120;
  ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const convert::Import read = convert::ImportFile(path, limits);
  const double read_seconds = Since(start);
  if (!read.ok) {
    printf("| %s | | refused: %s | | | | | |\n", name.c_str(), read.error.c_str());
    return;
  }
  const auto fit_start = std::chrono::steady_clock::now();
  const convert::Fitted fitted =
      convert::FitMesh(read.mesh, convert::kMaxFaces, convert::kMaxVertices);
  const double fit_seconds = Since(fit_start);
  const double peak = PeakMegabytes();
  if (!fitted.ok) {
    printf("| %s | %zu | refused: %s | | | | | |\n", name.c_str(), read.mesh.FaceCount(),
           fitted.error.c_str());
    return;
  }
  const convert::Picture original = convert::Draw(read.mesh, kPicture);
  const convert::Likeness likeness =
      convert::Compare(original, convert::AsMesh(fitted.model), true);
  std::string tried;
  for (const convert::Tried& t : fitted.tried) {
    char one[160];
    snprintf(one, sizeof one, "%s%s %.2f s (%.2f)", tried.empty() ? "" : "; ", t.how.c_str(),
             t.seconds, t.likeness.Worst());
    tried += one;
  }
  printf(
      "| %s | %zu | %zu, %zu%s%s | %.2f / %.2f / %.2f | %.2f / %.2f | %.0f %% | %.2f + %.2f s | "
      "%.0f "
      "MB | %s |\n",
      name.c_str(), read.mesh.FaceCount(), fitted.model.vertices.size(), fitted.model.faces.size(),
      fitted.how.empty() ? "" : ", ", fitted.how.c_str(), likeness.outline[0], likeness.outline[1],
      likeness.outline[2], likeness.front, original.FrontShare(), fitted.capacity * 100,
      read_seconds, fit_seconds, peak, tried.c_str());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path scratch =
      fs::temp_directory_path() / ("spin3ds-bench-conversion-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  printf(
      "| model | faces | result (vertices, faces, how) | outline x / y / z | front faces "
      "(result / original) | capacity | read + fit | peak memory | simplifications tried (time, "
      "worst outline) |\n|---|---:|---|---|---|---:|---|---:|---|\n");
  for (const models::Kind& kind : models::Kinds()) {
    const fs::path path = scratch / kind.name;
    tds::SaveBytes(path.string(), std::vector<uint8_t>(kind.bytes.begin(), kind.bytes.end()));
    Row(kind.name, path.string());
  }
  const fs::path real = argc > 1 ? fs::path(argv[1]) : fs::path("../shared/models/real");
  std::vector<fs::path> files;
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(real, code)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".3ds" || ext == ".obj" || ext == ".stl" || ext == ".ply" || ext == ".gltf" ||
        ext == ".glb")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) Row("real/" + file.filename().string(), file.string());
  // A dense sphere: 20 * 4^8 = 1.3 million faces; then the same with a
  // smooth normal at each vertex, which the import keeps for each corner.
  // Each file is written and its text let go before it is converted.
  const fs::path dense = scratch / "dense.obj";
  for (bool normals : {false, true}) {
    {
      const std::string obj = normals ? models::ObjWithNormals(models::Icosphere(8), false)
                                      : models::Obj(models::Icosphere(8));
      tds::SaveBytes(dense.string(), std::vector<uint8_t>(obj.begin(), obj.end()));
    }
    Row(normals ? "dense-normals.obj" : "dense.obj", dense.string());
  }
  fs::remove_all(scratch, code);
  // The child processes' own peak, the largest of all: the import library
  // reading the dense OBJ.
  struct rusage children;
  if (getrusage(RUSAGE_CHILDREN, &children) == 0)
    printf("\nLargest child process (the import library reading): %.0f MB\n",
           children.ru_maxrss / 1024.0);
  return 0;
}
