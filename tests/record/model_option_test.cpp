// The recorder's --model: the file is served as the program's OBJMODEL.3DS
// from wherever it lies, giving the same frames as the file in the folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kRecorder = SPIN3DS_BINARY_DIR "/tools/record/spin3ds-record";
const fs::path kModelDir = fs::path(SPIN3DS_SOURCE_DIR) / "models/default";

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int RunIn(const fs::path& dir, const std::string& args, const fs::path& err) {
  const std::string command = "cd '" + dir.string() + "' && '" + kRecorder + "' " + args +
                              " >/dev/null 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecorderModel, ServesTheFileFromAnywhereAsTheProgramsModel) {
  const fs::path dir =
      fs::temp_directory_path() / ("spin3ds-record-model-" + std::to_string(getpid()));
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
  EXPECT_GE(mapped["frame_hashes"].size(), 20u);
  EXPECT_EQ(mapped["frame_hashes"], here["frame_hashes"]);
  EXPECT_TRUE(fs::is_empty(empty));

  EXPECT_EQ(RunIn(empty, "--model missing.3ds", err), 2);
  const std::string said = ReadText(err);
  EXPECT_EQ(said.rfind("spin3ds-record: --model: File does not exist", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  fs::remove_all(dir);
}

}  // namespace
