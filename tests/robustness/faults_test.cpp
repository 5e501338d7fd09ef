// Faults of the machine while the whole program runs: run-time errors at
// chosen moments, a model file that goes bad after opening, and keyboards
// that send odd sequences. Every way out must leave vectors 8 and 9, the
// PIT rate and text mode as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "hw/hw.h"
#include "pc/platform.h"
#include "pc/virtual/inspect.h"
#include "tests/robustness/reference.h"
#include "tests/robustness/rig.h"
#include "tests/support/folder.h"
#include "tests/support/given_back.h"
#include "tools/modelgen/fixtures.h"

namespace robust {
namespace {

const uint8_t kRunError = 200;
uint64_t Frames;  // frames scanned out so far in this run

using models::Model;
using models::SmallModels;
using support::ExpectMachineGivenBack;

// Runs the program in a child process; arm installs the callbacks that
// raise the fault. Esc is released at frame 60 unless the test says
// otherwise, so every run ends.
vpc::RunResult RunProgram(const std::function<void(vpc::InspectedMachine&)>& arm,
                          uint64_t esc_frame = 60) {
  support::TempFolder folder;
  folder.Put("OBJMODEL.3DS", SmallModels()[0].bytes);
  vpc::Config config;
  config.root_dir = folder.path();
  config.isolate = true;
  config.run_error = pc::Exit;
  vpc::InspectedMachine machine(config);
  Frames = 0;
  machine.OnFrame([&machine, esc_frame](uint64_t n, const uint8_t*) {
    Frames = n;
    if (n == esc_frame) machine.PressEsc();
  });
  arm(machine);
  return machine.Run(ProgramMain);
}

// A moment of the run, told from the program's and the machine's state at
// an interrupt point.
struct Moment {
  const char* what;
  std::function<bool(const vpc::InspectedMachine&)> now;
};

bool InTimerHandler(const vpc::InspectedMachine& m) {
  return m.InterruptDepth() > 0 && (m.IrqsInService() & 1);
}

const Moment kMoments[] = {
    // InstallTimer puts the period at FFFFh and the vector in place before
    // it measures the display.
    {"calibration",
     [](const vpc::InspectedMachine& m) {
       return TimerPeriod == 0xFFFF && m.TimerHandlerInstalled();
     }},
    // Inside the handler before it has counted its tick: the retrace wait.
    {"timer_retrace_wait",
     [](const vpc::InspectedMachine& m) {
       static uint64_t invocation = 0, points = 0;
       static uint16_t ticks = 0;
       if (!TimerInstalled || !InTimerHandler(m)) return false;
       if (m.InterruptsServed() != invocation) {
         invocation = m.InterruptsServed();
         points = 0;
         ticks = FrameTicks;
       }
       return ++points >= 5 && FrameTicks == ticks;
     }},
    // From frame 30 on, in the foreground: the pass that is drawing then.
    {"mid_pass",
     [](const vpc::InspectedMachine& m) {
       return Frames >= 30 && KeyboardInstalled && m.InterruptDepth() == 0;
     }},
    // RemoveTimer has put vector 8 back and the PIT rate; the keyboard
    // handler is still in place.
    {"between_remove_timer_and_remove_keyboard",
     [](const vpc::InspectedMachine& m) {
       return KeyboardInstalled && LastKey == 'e' && !m.TimerHandlerInstalled() &&
              m.CheckContract().pit_restored;
     }},
};

struct Fault {
  size_t moment;  // index into kMoments
  uint64_t nth;   // the error is raised at the nth interrupt point of it
};

class RunTimeError : public testing::TestWithParam<Fault> {};

TEST_P(RunTimeError, EndsWithTheCodeAndGivesTheMachineBack) {
  const Fault fault = GetParam();
  const vpc::RunResult r = RunProgram([fault](vpc::InspectedMachine& m) {
    m.OnInterruptPoint([&m, fault](uint64_t) {
      static uint64_t seen = 0;
      if (kMoments[fault.moment].now(m) && ++seen == fault.nth) m.RaiseRunError(kRunError);
    });
  });
  EXPECT_EQ(r.exit_code, kRunError) << "the moment never came";
  ExpectMachineGivenBack(r);
}

INSTANTIATE_TEST_SUITE_P(Moments, RunTimeError,
                         testing::Values(Fault{0, 1}, Fault{0, 5000}, Fault{0, 400000}, Fault{1, 1},
                                         Fault{1, 2000}, Fault{2, 1}, Fault{2, 7}, Fault{2, 25},
                                         Fault{2, 60}, Fault{3, 1}, Fault{3, 2}),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(kMoments[info.param.moment].what) + "_" +
                                  std::to_string(info.param.nth);
                         });

// From the moment the keyboard handler records the Esc release: the rest of
// that pass, RemoveHandlers and the end, one run per interrupt point until
// the program ends before the error can be raised.
TEST(RunTimeErrorAtShutDown, EveryInterruptPointFromEscOn) {
  uint64_t nth = 1;
  for (;; ++nth) {
    const vpc::RunResult r = RunProgram([nth](vpc::InspectedMachine& m) {
      m.OnInterruptPoint([&m, nth](uint64_t) {
        static uint64_t seen = 0;
        if (LastKey == 'e' && ++seen == nth) m.RaiseRunError(kRunError);
      });
    });
    SCOPED_TRACE(nth);
    ExpectMachineGivenBack(r);
    if (r.exit_code == 0) break;
    ASSERT_EQ(r.exit_code, kRunError);
    ASSERT_LT(nth, 5000u);
  }
  testing::Test::RecordProperty("cases_shutdown_points", static_cast<int>(nth));
  EXPECT_GT(nth, 3u);
}

// Key bytes sent at chosen frames; only a release of Esc ends the loop.
TEST(Keys, EscPressWithoutReleaseAndReleaseWithoutPress) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint8_t>> bytes;  // (frame, byte)
    uint64_t ends_at;
  };
  const Case cases[] = {
      {"press only, released much later", {{20, 0x01}, {90, 0x81}}, 90},
      {"release never pressed", {{30, 0x81}}, 30},
      {"release then another release in the same pass", {{30, 0x81}, {30, 0x92}, {50, 0x81}}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const vpc::RunResult r = RunProgram(
        [&c](vpc::InspectedMachine& m) {
          m.OnFrame([&m, &c](uint64_t n, const uint8_t*) {
            for (const auto& [frame, byte] : c.bytes)
              if (frame == n) m.QueueKey(m.Now(), byte);
          });
        },
        0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_GE(r.frames, c.ends_at);
    EXPECT_LE(r.frames, c.ends_at + 4);
    ExpectMachineGivenBack(r);
  }
}

// Thousands of bytes at once, prefixes and all: the program may end on one
// of them or go on; 256 harmless bytes then undo any skip count, so the
// last Esc release always ends it.
TEST(Keys, AFloodOfKeyBytes) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const vpc::RunResult r = RunProgram(
        [seed](vpc::InspectedMachine& m) {
          m.OnFrame([&m, seed](uint64_t n, const uint8_t*) {
            if (n != 20) return;
            std::mt19937 random(seed);
            for (int i = 0; i < 5000; ++i) {
              uint8_t b = static_cast<uint8_t>(random());
              if (seed != 3 && b == 0x81) b = 0x82;  // seed 3 keeps its Esc releases
              m.QueueKey(m.Now(), b);
            }
            for (int i = 0; i < 256; ++i) m.QueueKey(m.Now(), 0x00);
            m.QueueKey(m.Now(), 0x81);
          });
        },
        0);
    EXPECT_EQ(r.exit_code, 0);
    ExpectMachineGivenBack(r);
    EXPECT_LT(r.frames, 2000u);
  }
}

// The model file goes bad after its first n reads: every load ends with one
// of the loader's lines, or loads part of the model, never more than the
// file holds; the first read failing is the main chunk missing.
TEST(HostReadErrors, AFileThatGoesBadAfterOpening) {
  size_t runs = 0;
  for (const Model& m : SmallModels()) {
    SCOPED_TRACE(m.name);
    const Expected whole = Reference(m.bytes);
    for (int64_t n = 0;; ++n, ++runs) {
      vpc::Config config;
      config.file_reads_before_error = n;
      LoadRig rig(config);
      const LoadResult r = rig.Load(m.bytes);
      ASSERT_EQ(r.failure, "");
      ASSERT_EQ(r.exit_code, 0);
      ASSERT_FALSE(r.video_mode_changed);
      if (n == 0) {
        EXPECT_EQ(r.got.message, kNotA3ds);
      }
      if (r.got.message.empty()) {
        ASSERT_LE(r.got.vertices.size(), whole.vertices.size()) << n;
        ASSERT_LE(r.got.faces.size(), whole.faces.size()) << n;
        EXPECT_TRUE(
            std::equal(r.got.vertices.begin(), r.got.vertices.end(), whole.vertices.begin()))
            << n;
        EXPECT_TRUE(std::equal(r.got.faces.begin(), r.got.faces.end(), whole.faces.begin())) << n;
        if (r.got.vertices == whole.vertices && r.got.faces == whole.faces) break;
      } else {
        const std::string known[] = {kNotA3ds, kNoMesh, kEndsEarly, kMissingVertex};
        EXPECT_NE(std::find(std::begin(known), std::end(known), r.got.message), std::end(known))
            << n << ": " << r.got.message;
      }
      ASSERT_LT(n, 100000) << "the whole model never loaded";
    }
  }
  testing::Test::RecordProperty("cases_read_errors", static_cast<int>(runs));
  EXPECT_GE(runs, 500u) << "too few reads went bad";
}

}  // namespace
}  // namespace robust
