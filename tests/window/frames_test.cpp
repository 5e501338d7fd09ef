// The picture's placement on the host, and the frame counts that tell a
// smooth run from one with stalls.
#include <gtest/gtest.h>

#include <vector>

#include "frontends/window/frame_stats.h"
#include "frontends/window/geometry.h"

namespace {

TEST(Geometry, LetterboxKeepsFourToThreeCentred) {
  struct Case {
    int w, h, x, y, rw, rh;
  } cases[] = {
      {960, 720, 0, 0, 960, 720},        // exact
      {1920, 1080, 240, 0, 1440, 1080},  // wide: bars left and right
      {800, 1000, 0, 200, 800, 600},     // tall: bars above and below
      {1921, 1080, 240, 0, 1440, 1080},  // odd remainder goes right
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    window::Rect r = window::Letterbox(c.w, c.h);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.x, c.y, c.rw, c.rh}))
        << c.w << "x" << c.h;
  }
}

TEST(Geometry, PrescaleByWholeFactorsAndStartingSize) {
  window::Size f = window::PrescaleFactors(window::Rect{0, 0, 960, 720});
  EXPECT_EQ(f.w, 3);  // 960 / 320
  EXPECT_EQ(f.h, 3);  // 720 / 200 = 3.6: the 0.6 is left to the smooth stretch
  f = window::PrescaleFactors(window::Rect{0, 0, 100, 75});
  EXPECT_EQ(f.w, 1);
  EXPECT_EQ(f.h, 1);

  struct Case {
    int dw, dh, w, h;
  } cases[] = {
      {1920, 1080, 960, 720}, {1280, 1024, 960, 720}, {1024, 768, 640, 480},
      {800, 600, 640, 480},   {640, 480, 320, 240},   {0, 0, 960, 720},  // unknown desktop
  };
  for (const Case& c : cases) {
    window::Size s = window::StartingWindowSize(c.dw, c.dh);
    EXPECT_EQ((std::vector<int>{s.w, s.h}), (std::vector<int>{c.w, c.h})) << c.dw << "x" << c.dh;
  }
}

TEST(FrameStats, RepeatsCountOnlyWhileThePictureMoves) {
  window::ScanOutStats scan;
  // Still start-up frames, moving frames with one stall, then the still end.
  for (bool same : {false, true, true, false, false, true, false, true, true}) scan.Add(same);
  EXPECT_EQ(scan.frames(), 9u);
  EXPECT_EQ(scan.changes(), 3u);
  EXPECT_EQ(scan.repeats(), 1u);
}

}  // namespace
