// The recorder's --model: the file is served as the program's OBJMODEL.3DS
// from wherever it lies, giving the same frames as the file in the folder;
// any other mesh file is converted first, unless --as-is says not to.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <set>
#include <string>

#include "tests/support/command.h"
#include "tests/support/folder.h"
#include "tools/modelgen/shapes.h"

namespace fs = std::filesystem;

namespace {

// Runs the built recorder through a shell and judges it by exit code, stderr and JSON report. The
// first test records the bundled model twice, from its own folder and by path from an empty one,
// and compares the frame hashes. The second sends mesh files of several formats through the
// conversion, then provokes two refusals with an oversized model and a text file. Its runs share
// one folder, so report.json must be read before the next run overwrites it.
const std::string kRecorder = SPIN3DS_BINARY_DIR "/frontends/record/spin3ds-record";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The paths are quoted here, but args goes in as it stands, so a caller can pass several options
// and must quote the paths inside them. The redirection happens after the cd, so a relative err
// would land in dir.
int RunIn(const fs::path& dir, const std::string& args, const fs::path& err) {
  const std::string command = "cd '" + dir.string() + "' && '" + kRecorder + "' " + args +
                              " >/dev/null 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code: on Linux a recorder ending with 2 comes
  // back as 512. A shell that did not exit normally gives -1, which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecorderModel, ServesTheFileFromAnywhereAsTheProgramsModel) {
  const fs::path dir =
      fs::temp_directory_path() / ("spin3ds-record-model-" + std::to_string(getpid()));
  // Reports and stderr go beside this folder, not in it, so whatever is found in it at the end
  // came from the recorder.
  const fs::path empty = dir / "empty";
  fs::create_directories(empty);
  const fs::path err = dir / "stderr.txt";

  ASSERT_EQ(RunIn(kModelDir, "--frames 20 --report '" + (dir / "here.json").string() + "'", err), 0)
      << ReadText(err);
  ASSERT_EQ(RunIn(empty,
                  "--frames 20 --model '" + (kModelDir / "OBJMODEL.3DS").string() + "' --report '" +
                      (dir / "mapped.json").string() + "'",
                  err),
            0)
      << ReadText(err);
  const nlohmann::json here = nlohmann::json::parse(ReadText(dir / "here.json"));
  const nlohmann::json mapped = nlohmann::json::parse(ReadText(dir / "mapped.json"));
  EXPECT_EQ(mapped["stdout"], "");
  // Two empty lists would be equal as well, so the length is checked before the comparison means
  // anything.
  EXPECT_GE(mapped["frame_hashes"].size(), 20u);
  EXPECT_EQ(mapped["frame_hashes"], here["frame_hashes"]);
  EXPECT_TRUE(fs::is_empty(empty));

  EXPECT_EQ(RunIn(empty, "--model missing.3ds", err), 2);
  const std::string said = ReadText(err);
  EXPECT_EQ(said.rfind("spin3ds-record: --model: File does not exist", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  fs::remove_all(dir);
}

TEST(RecorderModel, OtherMeshFilesAreConvertedAndShownTurning) {
  support::TempFolder folder;
  const models::Shape ball = models::Icosphere(4);  // 2562 vertices, 5120 faces
  const std::vector<uint8_t> big = models::ThreeDs(models::Scaled(ball, 100));
  const std::string big_3ds(big.begin(), big.end());
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"ball.obj", models::Obj(models::Icosphere(2))},
      {"ball.stl", models::StlBinary(ball)},
      {"ball.ply", models::Ply(ball, false)},
      {"ball.gltf", models::Gltf({ball}, {{0, {5, 0, 0}, {30, 30, 30}}})},
      {"big.3ds", big_3ds},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    folder.Put(file.name, file.bytes);
    const support::CommandRun run = support::RunIn(
        folder.path(), "'" + kRecorder + "' --frames 12 --report report.json --model " + file.name);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // One line, naming the user's file and what became of it.
    EXPECT_EQ(run.err.rfind(std::string("spin3ds-record: ") + file.name + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" \u2192 "), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const nlohmann::json report = nlohmann::json::parse(folder.Read("report.json"));
    EXPECT_EQ(report["model"]["file"], file.name);
    EXPECT_EQ(report["model"]["converted"], true);
    // The prefix "spin3ds-record: " is 16 characters long, so the report's conversion text must
    // start right behind it.
    EXPECT_EQ(run.err.find(report["model"]["conversion"].get<std::string>()), 16u);
    // A turning model: frame after frame differs, once the picture is up.
    const std::set<std::string> distinct(report["frame_hashes"].begin(),
                                         report["frame_hashes"].end());
    EXPECT_GE(report["frame_hashes"].size(), 12u);
    // Equal frames collapse in the set. With four blank frames at the start, as the bundled model
    // has, 12 frames give 8 pictures and one blank, so up to 9 distinct hashes.
    EXPECT_GE(distinct.size(), 8u);
  }

  // Served as it is, the over-limit file gets the program's own refusal.
  const support::CommandRun as_is = support::RunIn(
      folder.path(), "'" + kRecorder + "' --report report.json --as-is --model big.3ds");
  // Code 3 means the program ended without showing a frame. Its own message arrives on stdout, the
  // recorder's on stderr, and the report is still written.
  EXPECT_EQ(as_is.exit_code, 3) << as_is.err;
  EXPECT_NE(as_is.err.find("before its first frame"), std::string::npos) << as_is.err;
  EXPECT_NE(as_is.out.find(" constant."), std::string::npos) << as_is.out;
  EXPECT_EQ(nlohmann::json::parse(folder.Read("report.json"))["frames"], 0);

  // A file nothing reads ends the recorder with one line naming it.
  folder.Put("notes.txt", "just some words\n");
  const support::CommandRun refused =
      support::RunIn(folder.path(), "'" + kRecorder + "' --model notes.txt");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err.rfind("spin3ds-record: cannot read notes.txt: ", 0), 0u) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

}  // namespace
