// The child process the import runs in: a result and progress come back,
// and every way the child can fail (a signal, a loop, a blocked read, too
// much memory, a bad or missing result) becomes one line while this test
// process goes on; the child holds no descriptor of its parent's and ends
// with it; the import's pipe form takes only whole, consistent data.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/import.h"
#include "convert/isolated.h"
#include "tests/support/processes.h"

namespace convert_test {
namespace {

using convert::Channel;

// A sanitizer build cannot report running out of memory through the
// new-handler; its own report ends the child with exit code 1.
#if defined(__SANITIZE_ADDRESS__)
const char* const kOutOfMemory = "the work stopped with exit code 1";
#else
// The 64 here is the megabytes value that EveryFailureOfTheChildIsOneLine sets, so the two must
// change together.
const char* const kOutOfMemory = "the work needed more memory than the limit of 64 MB";
#endif

TEST(Isolated, ResultAndProgressComeBack) {
  std::vector<int> seen;
  const convert::Isolated run = convert::RunIsolated(
      [](Channel& channel) {
        for (int percent : {0, 40, 100}) channel.Progress(percent);
        // The explicit length 3 keeps the zero byte, which a plain literal would end at. The
        // 300000 bytes are more than a pipe holds by default on Linux (65536), so the result
        // arrives whole only if the parent reads while the child is still writing.
        channel.Result(std::string("P\0R", 3) + std::string(300000, 'x'));
      },
      convert::Limits(), "the work", [&](int percent) { seen.push_back(percent); });
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.result, std::string("P\0R", 3) + std::string(300000, 'x'));
  EXPECT_EQ(seen, (std::vector<int>{0, 40, 100}));
}

TEST(Isolated, EveryFailureOfTheChildIsOneLine) {
  const struct {
    const char* name;
    // A plain function pointer, so the bodies below can be lambdas only as long as they capture
    // nothing.
    void (*body)(Channel&);
    const char* error;
  } cases[] = {
      {"segfault", [](Channel&) { raise(SIGSEGV); }, "the work crashed on it (Segmentation fault)"},
      {"abort", [](Channel&) { abort(); }, "the work crashed on it (Aborted)"},
      {"loop",
       [](Channel&) {
         // The volatile counter gives the loop a side effect; without one the compiler could
         // assume that it ends and drop it.
         for (volatile unsigned spin = 0;; spin = spin + 1) {
         }
       },
       "the work took longer than the limit of 1 seconds"},
      {"blocked", [](Channel&) { pause(); }, "the work took longer than the limit of 1 seconds"},
      {"memory",
       [](Channel& channel) {
         // One gigabyte, sixteen times the 64 MB limit, with every byte set to 1 so that the pages
         // are really written and not just reserved.
         std::vector<char> hoard(size_t(1) << 30, 1);
         channel.Result(std::string(1, hoard.back()));
       },
       kOutOfMemory},
      {"exception", [](Channel&) { throw 1; }, "the work failed on it"},
      {"exit code", [](Channel&) { _exit(3); }, "the work stopped with exit code 3"},
      {"no result", [](Channel& channel) { channel.Progress(50); },
       "the work handed back a damaged result"},
      {"more after the result",
       [](Channel& channel) {
         // The result has to be the last thing sent: a progress report after it spoils a result
         // that was complete.
         channel.Result("mesh");
         channel.Progress(100);
       },
       "the work handed back a damaged result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    convert::Limits limits;
    // The loop burns processor time while the blocked body sleeps in pause(), yet both must end
    // with the same line, so a limit on processor time alone would not do.
    limits.seconds = 1;
    limits.megabytes = 64;
    const convert::Isolated run = convert::RunIsolated(c.body, limits, "the work");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, c.error);
  }
}

// Work for a child started either way; its result says which way it was.
void Echo(Channel& channel, const std::string& argument) {
  channel.Progress(50);
  channel.Result(argument + (getenv("SPIN3DS_ISOLATED_WORK") ? " afresh" : " forked"));
}
void Crash(Channel&, const std::string&) { raise(SIGSEGV); }
// The one progress report tells the parent that the child is up and about to block; the descriptor
// test below relies on it.
void Stall(Channel& channel, const std::string&) {
  channel.Progress(1);
  // pause() returns once a signal handler has run, so the loop puts the child back to sleep.
  for (;;) pause();
}

const struct {
  const char* name;
  bool threads;  // other threads run, so the child is started afresh
} kWays[] = {{"alone", false}, {"among threads", true}};

TEST(Isolated, WorkRunsTheSameForkedOrStartedAfresh) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    std::unique_ptr<support::OtherThread> thread;
    // Declared outside the if so that the thread lives to the end of the pass and all three runs
    // below happen beside it.
    if (way.threads) thread = std::make_unique<support::OtherThread>();
    std::vector<int> seen;
    // Length 9 is four letters, the zero byte and four more, so an argument cut at the zero byte
    // would show in the result.
    const convert::Isolated run =
        convert::RunIsolated(Echo, std::string("mesh\0data", 9), convert::Limits(), "the work",
                             [&](int percent) { seen.push_back(percent); });
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.result, std::string("mesh\0data", 9) + (way.threads ? " afresh" : " forked"));
    EXPECT_EQ(seen, std::vector<int>{50});

    convert::Limits limits;
    limits.seconds = 1;
    EXPECT_EQ(convert::RunIsolated(Crash, "", limits, "the work").error,
              "the work crashed on it (Segmentation fault)");
    EXPECT_EQ(convert::RunIsolated(Stall, "", limits, "the work").error,
              "the work took longer than the limit of 1 seconds");
  }
}

TEST(Isolated, TheChildHoldsNoDescriptorOfItsParentsAndEndsWithIt) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    const support::StalledChild child = support::WatchStalledChild([&](int report_fd) {
      std::unique_ptr<support::OtherThread> thread;
      if (way.threads) thread = std::make_unique<support::OtherThread>();
      // Stall never finishes by itself, so this call is still waiting when the callback reports.
      // The callback runs on the caller's side and writes one newline to report_fd for the child's
      // single progress report.
      convert::RunIsolated(Stall, "", convert::Limits(), "the work", [&](int) {
        if (write(report_fd, "\n", 1) != 1) _exit(1);
      });
    });
    ASSERT_GT(child.pid, 0) << "the child never started";
    EXPECT_EQ(child.held.size(), 1u) << "beyond its standard streams, only its result's pipe";
    EXPECT_FALSE(child.held_parents_pipe);
    EXPECT_TRUE(child.ended_with_parent);
  }
}

// Four vertices and four faces, which makes 12 coordinates, 12 corners and, at three numbers a
// corner, 36 normal values. The damaged forms below each break one of these relations or the
// encoded bytes.
convert::Import Tetrahedron() {
  convert::Import import;
  import.ok = true;
  import.meshes = 2;
  import.mesh.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  import.mesh.corners = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  // Integer division gives the three corners of a face the same normal: z is -1.5, -0.5, 0.5 and
  // 1.5 for faces 0 to 3. Differing values make a swapped or shifted normal visible.
  for (int corner = 0; corner < 12; ++corner)
    import.mesh.normals.insert(import.mesh.normals.end(), {0, 0, corner / 3 - 1.5f});
  return import;
}

TEST(ImportForm, WholeImportsAndErrorsComeThrough) {
  convert::Import back;
  ASSERT_TRUE(convert::DecodeImport(convert::EncodeImport(Tetrahedron()), back));
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.meshes, 2u);
  EXPECT_EQ(back.mesh.xyz, Tetrahedron().mesh.xyz);
  EXPECT_EQ(back.mesh.corners, Tetrahedron().mesh.corners);
  EXPECT_EQ(back.mesh.normals, Tetrahedron().mesh.normals);

  // back still holds the tetrahedron with ok set, so decoding a refusal must also clear the flag
  // left from before.
  convert::Import refused;
  refused.error = "no triangles in it";
  ASSERT_TRUE(convert::DecodeImport(convert::EncodeImport(refused), back));
  EXPECT_FALSE(back.ok);
  EXPECT_EQ(back.error, "no triangles in it");
}

TEST(ImportForm, DamagedFormsAreRefused) {
  const std::string whole = convert::EncodeImport(Tetrahedron());
  convert::Import bad_corner = Tetrahedron();
  // The vertices are numbered 0 to 3, so 4 is the first corner value out of range.
  bad_corner.mesh.corners[5] = 4;
  convert::Import no_faces = Tetrahedron();
  no_faces.mesh.corners.clear();
  convert::Import normals_short = Tetrahedron();
  // 33 values serve 11 corners, one fewer than the 12 the faces have.
  normals_short.mesh.normals.resize(33);
  // The head is five 8-byte numbers: ok, meshes, vertices, faces, normals.
  std::string huge_faces = whole;
  // Bytes 24 to 31 are the fourth number, the face count. With all bits set, a size worked out
  // from it by multiplication can wrap round, so it must be refused before it is used as one.
  huge_faces.replace(24, 8, std::string(8, '\xff'));
  std::string bad_flag = whole;
  // Only 0 and 1 are meaningful in the flag; its first byte is the low one on a little-endian
  // machine, which makes the number 2.
  bad_flag[0] = 2;
  std::string error_too_long = convert::EncodeImport(convert::Import());
  // Byte 8 starts the second number, which in a failed import gives the length of the error text;
  // it now promises 5 bytes that do not follow.
  error_too_long[8] = 5;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"head only", whole.substr(0, 40)},
      {"one byte short", whole.substr(0, whole.size() - 1)},
      {"one byte more", whole + 'x'},
      {"corner past the vertices", convert::EncodeImport(bad_corner)},
      {"no faces", convert::EncodeImport(no_faces)},
      {"normals for fewer corners", convert::EncodeImport(normals_short)},
      {"face count huge", huge_faces},
      {"neither ok nor not", bad_flag},
      {"error longer than sent", error_too_long},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh import for each case, so an ok found set afterwards could only come from the refused
    // decode.
    convert::Import back;
    EXPECT_FALSE(convert::DecodeImport(c.bytes, back));
    EXPECT_FALSE(back.ok);
  }
}

}  // namespace
}  // namespace convert_test
