// Runs LoadModel on the virtual PC the way the program does and reports what
// it stored or said, for the loader tests.
#pragma once
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/folder.h"
#include "tools/3ds_writer/writer.h"

namespace loadtest {

struct Outcome {
  int exit_code = -1;
  bool video_mode_changed = true;
  std::string stdout_text;
  // Lines the loader wrote (everything but the report below).
  std::vector<std::string> messages;
  bool returned_true = false;  // LoadModel came back with true
  // The counts when the program ended, however it ended.
  int vertex_count = -1;
  int face_count = -1;
  // What was stored, when LoadModel returned true.
  std::vector<std::array<int, 3>> vertices;
  std::vector<std::array<unsigned, 3>> faces;
  std::string filter_entry_1;  // entry 1 of the filter after the load
};

struct Job {
  std::string model_name = "OBJMODEL.3DS";  // as the program body passes it
  std::vector<std::string> filter = {"*"};  // entries 1, 2, ...; rest empty
};

using Folder = support::TempFolder;

Outcome Run(const Folder& folder, const Job& job = Job());
// The file as OBJMODEL.3DS in a fresh folder, loaded with the given filter.
Outcome Load(const std::vector<uint8_t>& file, const Job& job = Job());

// A file with one object per name: object k holds one mesh of three
// vertices at x = k + 0.5 (stored X = 5k + 2) and the face 0 1 2.
std::vector<uint8_t> Objects(const std::vector<std::string>& names);
// Writes that object k into an open editor chunk.
void WriteObject(tds::Writer& w, int k, const std::string& name = "Box");
// The indices k of the objects whose vertices were stored, in order.
std::vector<int> LoadedObjects(const Outcome& outcome);

// Test names for tables whose rows start with a `what` text.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.what;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// count copies of the face 0 1 2.
std::vector<tds::Face> SameFace(int count);

}  // namespace loadtest
