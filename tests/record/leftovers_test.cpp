// What the recorder leaves when it does not end well: after a signal
// nothing it made, in its folder or in the temporary folder; after a
// failure no half-made output and, when a report was asked for, a report
// that says what failed.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/command.h"
#include "tests/support/folder.h"
#include "tools/modelgen/shapes.h"

namespace fs = std::filesystem;

namespace {

const std::string kRecorder = SPIN3DS_BINARY_DIR "/frontends/record/spin3ds-record";

// Every path under dir, relative to it, with " (empty)" after a file of no
// bytes.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_regular_file() && entry.file_size() == 0) name += " (empty)";
    found.insert(name);
  }
  return found;
}

size_t FramesIn(const std::string& dir) {
  std::error_code code;
  size_t n = 0;
  for (fs::directory_iterator it(dir, code), end; !code && it != end; it.increment(code))
    n += it->path().extension() == ".png";
  return n;
}

// A folder to record in, holding a box as OBJMODEL.3DS and a mesh file to
// convert, and a temporary folder of its own.
class Leftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.Put("OBJMODEL.3DS", models::ThreeDs(models::Box({0, 0, 0}, {40, 40, 40}), "Box"));
    work_.Put("ball.obj", models::Obj(models::Icosphere(2)));
    work_.Put("notes.txt", "just some words\n");
    temp_.Put("tmp/.keep", "");
    fs::remove(temp_.Path("tmp/.keep"));
    before_ = Listing(work_.path());
  }
  std::string TmpDir() const { return temp_.Path("tmp"); }

  support::TempFolder work_, temp_;
  std::set<std::string> before_;
};

TEST_F(Leftovers, ASignalTakesBackEverythingTheRecordingMade) {
  const struct {
    int signal;
    int exit_code;
    std::vector<std::string> model;
  } cases[] = {
      {SIGINT, 130, {}},
      {SIGTERM, 143, {}},
      {SIGTERM, 143, {"--model", "ball.obj"}},  // converted, served from memory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.model.empty() ? "" : " --model"));
    std::vector<std::string> argv = {kRecorder, "--frames", "1000000",  "--out", "made/frames",
                                     "--gif",   "clip.gif", "--report", "r.json"};
    argv.insert(argv.end(), c.model.begin(), c.model.end());
    support::Child recorder;
    recorder.Start(argv, work_.path(), temp_.Path("err.txt"), {"TMPDIR=" + TmpDir()});
    ASSERT_TRUE(support::WaitUntil([&] { return FramesIn(work_.Path("made/frames")) >= 3; }))
        << recorder.Stderr();
    kill(recorder.pid(), c.signal);
    EXPECT_EQ(recorder.Wait(), c.exit_code) << recorder.Stderr();
    EXPECT_EQ(Listing(work_.path()), before_);
    EXPECT_TRUE(fs::is_empty(TmpDir()));
  }
}

TEST_F(Leftovers, AFailureLeavesNoHalfMadeOutputAndAReportOfWhatFailed) {
  const struct {
    const char* what;
    std::string command;  // run in the folder, with --out made/frames --report r.json
    const char* said;     // how the one line begins
    const char* reason;   // the cause it names
  } cases[] = {
      {"a file nothing reads", "'" + kRecorder + "' --gif clip.gif --model notes.txt",
       "cannot read notes.txt: ", "give --model a mesh file"},
      // A file size limit stands in for a full disk: writes past it fail.
      {"a full disk", "prlimit --fsize=60000 '" + kRecorder + "' --gif clip.gif --frames 200",
       "cannot write clip.gif: ", "disk full"},
      // The blank first frames' files fit, the first with the model does not.
      {"a full disk under the frames", "prlimit --fsize=4000 '" + kRecorder + "' --frames 200",
       "cannot write made/frames/frame-000", "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const support::CommandRun run =
        support::RunIn(work_.path(), c.command + " --out made/frames --report r.json");
    EXPECT_EQ(run.exit_code, 2) << run.err;
    const std::string line = "spin3ds-record: " + std::string(c.said);
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Nothing but the report was added, and the report says what failed.
    std::set<std::string> expected = before_;
    expected.insert("r.json");
    EXPECT_EQ(Listing(work_.path()), expected);
    const nlohmann::json report = nlohmann::json::parse(work_.Read("r.json"));
    EXPECT_EQ(report["exit_code"], 2);
    EXPECT_EQ(report["error"], run.err.substr(16, run.err.size() - 17));
    fs::remove(work_.Path("r.json"));
  }
  // A conversion needs no temporary folder: one that is not a folder at all
  // changes nothing.
  const support::CommandRun scratch = support::RunIn(
      work_.path(), "TMPDIR=OBJMODEL.3DS '" + kRecorder + "' --model ball.obj --frames 2");
  EXPECT_EQ(scratch.exit_code, 0) << scratch.err;
}

TEST_F(Leftovers, AReportThatCannotBeWrittenSaysWhy) {
  const support::CommandRun run =
      support::RunIn(work_.path(), "'" + kRecorder + "' --gif clip.gif --report missing/r.json");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err,
            "spin3ds-record: cannot write report missing/r.json: No such file or directory\n");
  EXPECT_EQ(Listing(work_.path()), before_);
}

}  // namespace
