// The check with the program's loader gives one verdict whether or not other
// threads run in the process (a window checks from its model thread, where
// the run starts the executable afresh rather than fork).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/fit.h"
#include "convert/verify.h"
#include "tests/support/processes.h"

namespace convert_test {
namespace {

TEST(LoaderCheck, TheSameVerdictWhileOtherThreadsRun) {
  convert::Model model;
  model.vertices = {{{0, 0, 0}}, {{60, 0, 0}}, {{0, 60, 0}}, {{0, 0, -60}}};
  model.faces = {{{0, 2, 1}}, {{0, 1, 3}}, {{0, 3, 2}}, {{1, 2, 3}}};
  const std::vector<uint8_t> whole = convert::ModelFile(model);
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
  convert::Model other = model;
  other.vertices[3][2] = 60;
  const struct {
    const char* name;
    const std::vector<uint8_t>& file;
    const convert::Model& expected;
    bool accepted;
  } cases[] = {
      {"whole", whole, model, true},
      {"cut short", cut, model, false},
      {"other data", whole, other, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const convert::Verdict alone = convert::VerifyWithLoader(c.file, c.expected);
    EXPECT_EQ(alone.accepted, c.accepted) << alone.problem;
    EXPECT_TRUE(alone.ran);
    support::OtherThread thread;
    const convert::Verdict threaded = convert::VerifyWithLoader(c.file, c.expected);
    EXPECT_EQ(threaded.accepted, alone.accepted);
    EXPECT_EQ(threaded.problem, alone.problem);
  }
}

}  // namespace
}  // namespace convert_test
