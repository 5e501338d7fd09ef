// Names on the way in: which objects the filter selects, which file name is
// opened and named in the messages, whole scenes as modelling programs save
// them, and the real 3DS files made by others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/loader/load_run.h"
#include "tests/support/real_files.h"
#include "tools/modelgen/fixtures.h"

namespace fs = std::filesystem;

namespace {

using loadtest::CaseName;
using loadtest::Folder;
using loadtest::Job;
using loadtest::Load;
using loadtest::LoadedObjects;
using loadtest::Objects;
using loadtest::Outcome;

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
  return s.substr(0, 255);
}

struct FilterCase {
  const char* what;
  std::vector<std::string> objects;  // object names in file order
  std::vector<std::string> filter;   // entries 1, 2, ...
  std::vector<int> loaded;           // empty: nothing, the no-mesh message
};

class Filter : public testing::TestWithParam<FilterCase> {};

TEST_P(Filter, SelectsTheseObjects) {
  const FilterCase& c = GetParam();
  Job job;
  job.filter = c.filter;
  Outcome o = Load(Objects(c.objects), job);
  EXPECT_EQ(o.exit_code, 0);
  if (c.loaded.empty()) {
    EXPECT_EQ(o.messages, std::vector<std::string>{"OBJMODEL.3DS holds no triangle mesh."});
  } else {
    EXPECT_TRUE(o.returned_true) << o.stdout_text;
    EXPECT_EQ(LoadedObjects(o), c.loaded);
  }
  // The entries are upper-cased in place and stay so.
  EXPECT_EQ(o.filter_entry_1, Upper(c.filter[0]));
}

const std::string A255(255, 'a');
const std::vector<std::string> NINE_OTHERS = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};

std::vector<std::string> With(std::vector<std::string> entries, const std::string& last) {
  entries.push_back(last);
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Loader, Filter,
    testing::Values(
        FilterCase{"star selects all, unnamed too", {"Box", "", "cone"}, {"*"}, {0, 1, 2}},
        FilterCase{"letter case is ignored", {"Box", "BOXX", "bOx", "BO"}, {"box"}, {0, 2}},
        FilterCase{"later entries", {"Box", "Cone", "Ball"}, {"cone", "BALL"}, {1, 2}},
        FilterCase{"star after a name", {"Box", "Cone"}, {"ball", "*"}, {0, 1}},
        FilterCase{"star only when alone", {"Box", "**"}, {"**"}, {1}},
        FilterCase{"empty first entry ends the list", {"Box"}, {"", "box"}, {}},
        FilterCase{"ten entries none matching", {"Box", "Cone"}, With(NINE_OTHERS, "j"), {}},
        FilterCase{"tenth entry matching", {"Box", "Cone"}, With(NINE_OTHERS, "cone"), {1}},
        FilterCase{"only letters change case", {"box_1{", "Box_1["}, {"BOX_1["}, {1}},
        FilterCase{"long names compare by 255 characters",
                   {A255 + std::string(45, 'b'), A255.substr(1), A255 + "c"},
                   {A255},
                   {0, 2}}),
    CaseName<FilterCase>);

// Which name is opened: ".3DS" goes on only when the name has no dot at all.
struct FileCase {
  const char* what;
  std::vector<std::string> files;  // put into the folder, a valid model each
  std::string model_name;          // passed to LoadModel
  std::string message;             // empty: loads
};

class FileName : public testing::TestWithParam<FileCase> {};

TEST_P(FileName, OpensThisFile) {
  const FileCase& c = GetParam();
  Folder folder;
  for (const std::string& f : c.files) folder.Put(f, Objects({"Box"}));
  Job job;
  job.model_name = c.model_name;
  Outcome o = loadtest::Run(folder, job);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_FALSE(o.video_mode_changed);
  if (c.message.empty()) {
    EXPECT_TRUE(o.returned_true) << o.stdout_text;
    EXPECT_TRUE(o.messages.empty()) << o.stdout_text;
    return;
  }
  EXPECT_EQ(o.messages, std::vector<std::string>{c.message});
  EXPECT_EQ(o.stdout_text.rfind(c.message + "\r\n", 0), 0u) << o.stdout_text;
  // A failed open leaves the counts as they were.
  EXPECT_EQ(o.vertex_count, 0xBEEF);
  EXPECT_EQ(o.face_count, 0xBEEF);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, FileName,
    testing::Values(
        FileCase{"the program's name", {"OBJMODEL.3DS"}, "OBJMODEL.3DS", ""},
        FileCase{"no dot gets the extension", {"OBJMODEL.3DS"}, "OBJMODEL", ""},
        FileCase{"own extension kept", {"MODEL.BIN"}, "MODEL.BIN", ""},
        FileCase{"dot only in a folder", {"sub.d/MODEL"}, "sub.d\\MODEL", ""},
        FileCase{"missing", {}, "OBJMODEL.3DS", "Cannot open OBJMODEL.3DS."},
        FileCase{"missing, named as opened", {"model"}, "model", "Cannot open model.3DS."},
        FileCase{"a folder", {"OBJMODEL.3DS/inner"}, "OBJMODEL.3DS", "Cannot open OBJMODEL.3DS."}),
    CaseName<FileCase>);

TEST(Loader, OtherMessagesNameTheFileAsOpened) {
  Folder folder;
  folder.Put("model.3DS", std::string("hello !"));
  Job job;
  job.model_name = "model";
  Outcome o = loadtest::Run(folder, job);
  EXPECT_EQ(o.messages, std::vector<std::string>{"model.3DS is not a 3DS file."});
}

TEST(Loader, OpensAReadOnlyFile) {
  Folder folder;
  folder.Put("OBJMODEL.3DS", Objects({"Box"}));
  fs::permissions(fs::path(folder.path()) / "OBJMODEL.3DS", fs::perms::owner_read);
  Outcome o = loadtest::Run(folder);
  EXPECT_TRUE(o.returned_true) << o.stdout_text;
}

const char RANGE[] = "Coordinates too large for world. Increase DIVFACTOR constant.";
const char NOT_3DS[] = "OBJMODEL.3DS is not a 3DS file.";

// A whole file as it should load, or the one line it should give.
struct Expected {
  int vertices, faces;
  std::string message;  // empty: loads
};

void ExpectLoaded(const Outcome& o, const Expected& c) {
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_FALSE(o.video_mode_changed);
  if (!c.message.empty()) {
    EXPECT_EQ(o.messages, std::vector<std::string>{c.message});
    return;
  }
  EXPECT_TRUE(o.returned_true) << o.stdout_text;
  EXPECT_TRUE(o.messages.empty()) << o.stdout_text;
  EXPECT_EQ(o.vertex_count, c.vertices);
  EXPECT_EQ(o.face_count, c.faces);
}

// Scenes of our own, laid out as modelling programs save them: what each
// loads with the lowest and highest coordinate stored, or what it says.
struct SceneCase {
  const char* what;
  const char* file;                 // the scene file's name
  std::vector<std::string> filter;  // entries 1, 2, ...
  Expected expected;
  int lowest, highest;
};

class Scene : public testing::TestWithParam<SceneCase> {};

TEST_P(Scene, LoadsOrSaysWhy) {
  const SceneCase& c = GetParam();
  Job job;
  job.filter = c.filter;
  const Outcome o = Load(models::SceneFile(c.file), job);
  ExpectLoaded(o, c.expected);
  int lowest = 0, highest = 0;
  for (const auto& v : o.vertices) {
    lowest = std::min({lowest, v[0], v[1], v[2]});
    highest = std::max({highest, v[0], v[1], v[2]});
  }
  EXPECT_EQ(lowest, c.lowest);
  EXPECT_EQ(highest, c.highest);
}

// Coordinates of -10 and 10 become -49 and 49, not -50 and 50: the divisor
// is a little above 0.2.
INSTANTIATE_TEST_SUITE_P(
    Loader, Scene,
    testing::Values(
        SceneCase{"nine objects", "nine_objects", {"*"}, {72, 108, ""}, -49, 49},
        SceneCase{"one of nine objects", "nine_objects", {"box05"}, {8, 12, ""}, -49, 14},
        SceneCase{"camera beside a mesh", "camera_beside_mesh", {"*"}, {8, 12, ""}, -84, 127},
        SceneCase{"second placement", "two_placements", {"*"}, {8, 12, ""}, 0, 4},
        SceneCase{"beyond the range", "beyond_range", {"*"}, {0, 0, RANGE}, 0, 0},
        SceneCase{"empty file", "empty", {"*"}, {0, 0, NOT_3DS}, 0, 0},
        SceneCase{"text file", "text", {"*"}, {0, 0, NOT_3DS}, 0, 0}),
    CaseName<SceneCase>);

// The real files, as their README says each loads.
struct RealCase {
  const char* what;  // the file name
  Expected expected;
};

class RealFile : public testing::TestWithParam<RealCase> {};

TEST_P(RealFile, LoadsOrSaysWhy) {
  SKIP_WITHOUT_REAL_FILES();
  Folder folder;
  folder.Copy(support::RealFile(GetParam().what), "OBJMODEL.3DS");
  ExpectLoaded(loadtest::Run(folder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Loader, RealFile,
                         testing::Values(RealCase{"fels.3ds", {386, 768, ""}},
                                         RealCase{"test1.3ds", {288, 108, ""}},
                                         RealCase{"RotatingCube.3DS", {26, 12, ""}},
                                         RealCase{"CameraRollAnim.3ds", {26, 12, ""}},
                                         RealCase{"cube_two_instances.3ds", {8, 12, ""}},
                                         RealCase{"cubes_with_alpha.3DS", {0, 0, RANGE}},
                                         RealCase{"empty.3ds", {0, 0, NOT_3DS}},
                                         RealCase{"wrong.3ds", {0, 0, NOT_3DS}}),
                         CaseName<RealCase>);

}  // namespace
