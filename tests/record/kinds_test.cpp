// The recorder shows every kind of model the converter is made for, each
// with its one line and the likeness in its report: many separate tiles,
// an assembly of small parts, thin legs, open surfaces, a box with hard
// edges and a model the program would show as a speck.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/command.h"
#include "tests/support/folder.h"
#include "tools/modelgen/kinds.h"

namespace {

const std::string kRecorder = SPIN3DS_BINARY_DIR "/frontends/record/spin3ds-record";

TEST(RecorderKinds, EachFixtureKindIsShownWithItsLineAndLikeness) {
  support::TempFolder folder;
  for (const models::Kind& kind : models::Kinds()) {
    SCOPED_TRACE(kind.name);
    folder.Put(kind.name, kind.bytes);
    const support::CommandRun run = support::RunIn(
        folder.path(), "'" + kRecorder + "' --frames 4 --report report.json --model " + kind.name);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.rfind("spin3ds-record: " + kind.name + ": ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const nlohmann::json report = nlohmann::json::parse(folder.Read("report.json"));
    const nlohmann::json& model = report["model"];
    EXPECT_EQ(model["converted"], true);
    EXPECT_NE(run.err.find(model["conversion"].get<std::string>()), std::string::npos);
    const nlohmann::json& likeness = model["likeness"];
    ASSERT_TRUE(likeness.is_object()) << model.dump();
    EXPECT_EQ(likeness["outline"].size(), 3u) << model.dump();
    for (const char* figure : {"front", "original_front", "capacity"})
      EXPECT_TRUE(likeness[figure].is_number()) << figure << " in " << model.dump();
    EXPECT_GE(report["frame_hashes"].size(), 4u);
  }
}

}  // namespace
