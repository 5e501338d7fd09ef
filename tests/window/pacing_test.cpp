// The pacing of frames to host refreshes, counted under fake clocks: host
// pacing presents every frame exactly once, real time never drops two in a
// row; and the pieces beside it, the frame mailbox and the whole-pixel scaler.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "frontends/window/frame_mailbox.h"
#include "frontends/window/pacer.h"
#include "frontends/window/sharp_scaler.h"
#include "pc/screen.h"

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMachineFramePeriod = pc::FRAME_PERIOD_NS;

// A small repeatable generator for timing jitter.
struct Jitter {
  uint32_t state;
  // A value in [-range, range].
  int64_t Next(int64_t range) {
    state = state * 1664525u + 1013904223u;
    return range == 0 ? 0 : static_cast<int64_t>(state >> 8) % (2 * range + 1) - range;
  }
};

struct Paced {
  std::vector<uint64_t> presented;  // in order
  uint64_t scanned = 0;
};

// Real time: the machine scans out at its own rate whatever the host does;
// the host refreshes at refresh_hz, both with jitter, for `seconds`; the
// host misses the refreshes in [stall_from, stall_to).
Paced RealTime(window::Pacer* pacer, int refresh_hz, int64_t jitter, int64_t stall_from = 0,
               int64_t stall_to = 0) {
  Paced run;
  Jitter random{7};
  const int64_t refresh = kSecond / refresh_hz;
  int64_t due = kMachineFramePeriod;  // the next frame's time without jitter
  int64_t next_frame = due + random.Next(jitter);
  for (int64_t t = refresh; t < 10 * kSecond; t += refresh) {
    const int64_t at = t + random.Next(jitter);
    while (next_frame <= at) {
      ++run.scanned;
      due += kMachineFramePeriod;
      next_frame = due + random.Next(jitter);
    }
    if (t >= stall_from && t < stall_to) continue;
    pacer->ScannedOut(run.scanned);
    if (uint64_t s = pacer->Refresh()) run.presented.push_back(s);
  }
  return run;
}

TEST(Pacer, RealTimeNeverDropsTwoFramesInARow) {
  struct Case {
    int refresh_hz;
    int64_t jitter_ns;
  } cases[] = {{60, 0}, {60, 3000000}, {50, 2000000}, {75, 3000000}, {144, 1000000}};
  for (const Case& c : cases) {
    window::Pacer pacer(window::Pace::kRealTime, window::FrameMailbox::kHeld);
    Paced run = RealTime(&pacer, c.refresh_hz, c.jitter_ns);
    SCOPED_TRACE(testing::Message() << c.refresh_hz << " Hz, jitter " << c.jitter_ns << " ns");
    ASSERT_FALSE(run.presented.empty());
    for (size_t i = 1; i < run.presented.size(); ++i)
      ASSERT_LE(run.presented[i] - run.presented[i - 1], 2u)
          << "after frame " << run.presented[i - 1];
    EXPECT_LE(pacer.longest_drop_run(), 1u);
    // Every frame from the first presented to the last is presented or dropped.
    const uint64_t span = run.presented.back() - run.presented.front() + 1;
    EXPECT_EQ(pacer.presented() + pacer.dropped(), span);
    EXPECT_EQ(pacer.presented(), run.presented.size());
    // The machine's pace is kept: the presented frames end near the newest.
    EXPECT_LE(run.scanned - run.presented.back(), 3u);
    // The drops are the difference of the rates, spread: about one frame in
    // seven at 60 Hz, none at 144 Hz.
    const double rate = static_cast<double>(pacer.dropped()) / span;
    const double expected = std::max(0.0, 1 - c.refresh_hz * kMachineFramePeriod / 1e9);
    EXPECT_NEAR(rate, expected, 0.02);
  }
}

TEST(Pacer, RealTimeAfterAStallTakesTheOldestFrameStillHeld) {
  window::Pacer pacer(window::Pace::kRealTime, window::FrameMailbox::kHeld);
  Paced run = RealTime(&pacer, 60, 0, 2 * kSecond, 2 * kSecond + kSecond / 5);
  uint64_t longest_gap = 0;
  for (size_t i = 1; i < run.presented.size(); ++i)
    longest_gap = std::max(longest_gap, run.presented[i] - run.presented[i - 1]);
  // About 14 frames came during the fifth of a second; only kHeld were kept.
  EXPECT_GT(longest_gap, 10u);
  EXPECT_EQ(pacer.longest_drop_run(), longest_gap - 1);
  EXPECT_LE(run.scanned - run.presented.back(), 3u) << "caught up again";
}

// Host pacing: the machine may scan out its next frame only once its last
// has been taken (FrameMailbox::WaitUntilTaken), and then needs work_ns of
// host time for it, with jitter; refreshes come at 60 Hz.
TEST(Pacer, HostPacingPresentsEveryFrameExactlyOnce) {
  struct Case {
    int64_t work_ns, jitter_ns;
    uint64_t frames;
  } cases[] = {{500000, 0, 600}, {8000000, 8000000, 600}, {25000000, 5000000, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "work " << c.work_ns << " ns, jitter " << c.jitter_ns);
    window::Pacer pacer(window::Pace::kHost, window::FrameMailbox::kHeld);
    Jitter random{11};
    const int64_t refresh = kSecond / 60;
    uint64_t scanned = 0, taken = 0;
    int64_t ready_at = 3 * refresh + refresh / 2;  // start-up, then the first frame
    std::vector<uint64_t> presented;
    int64_t t = refresh;
    // Refreshes go on a while after the last frame, as in the window.
    for (; presented.size() < c.frames || t < ready_at + 10 * refresh; t += refresh) {
      if (scanned == taken && scanned < c.frames && ready_at <= t) ++scanned;
      pacer.ScannedOut(scanned);
      if (uint64_t s = pacer.Refresh()) {
        presented.push_back(s);
        taken = s;
        ready_at = t + std::max<int64_t>(0, c.work_ns + random.Next(c.jitter_ns));
      }
    }
    ASSERT_EQ(presented.size(), c.frames);
    for (uint64_t i = 0; i < c.frames; ++i) ASSERT_EQ(presented[i], i + 1);
    EXPECT_EQ(pacer.dropped(), 0u);
    EXPECT_EQ(pacer.longest_drop_run(), 0u);
    // A frame that takes longer than a refresh to make shows twice; the
    // refreshes before the first frame and after the last do not count.
    if (c.work_ns + c.jitter_ns < refresh) {
      EXPECT_EQ(pacer.shown_twice(), 0u);
    } else if (c.work_ns - c.jitter_ns > refresh) {
      EXPECT_EQ(pacer.shown_twice(), c.frames - 1);
    }
  }
}

TEST(FrameMailbox, KeepsTheNewestFramesAndReleasesAWaitingMachine) {
  window::FrameMailbox mailbox;
  std::vector<uint8_t> frame(window::kFrameBytes, 0), out(window::kFrameBytes, 0xAA);
  EXPECT_EQ(mailbox.Latest(), 0u);
  EXPECT_FALSE(mailbox.Take(1, out.data()));
  for (int n = 1; n <= window::FrameMailbox::kSlots + 2; ++n) {
    frame[0] = static_cast<uint8_t>(n);
    EXPECT_EQ(mailbox.Put(frame.data()), static_cast<uint64_t>(n));
  }
  const uint64_t latest = mailbox.Latest();
  for (uint64_t s = 1; s <= latest; ++s) {
    out[0] = 0xAA;
    const bool kept = latest - s < window::FrameMailbox::kSlots;
    EXPECT_EQ(mailbox.Take(s, out.data()), kept) << s;
    EXPECT_EQ(out[0], kept ? s : 0xAA) << s;
  }
  EXPECT_FALSE(mailbox.Take(latest + 1, out.data()));

  // The machine's side waits for its frame to be taken, and only for that.
  const uint64_t next = mailbox.Put(frame.data());
  bool released = false;
  std::thread machine([&] {
    mailbox.WaitUntilTaken(latest);  // taken above: no wait
    mailbox.WaitUntilTaken(next);
    released = true;
  });
  EXPECT_TRUE(mailbox.Take(next, out.data()));
  machine.join();
  EXPECT_TRUE(released);
}

TEST(SharpScaler, RepeatCountsSpreadTheFractionByWholePixels) {
  struct Case {
    int from, to;
  } cases[] = {{320, 960}, {200, 720}, {320, 1440}, {200, 1080}, {3, 7}, {200, 200}, {5, 3}};
  for (const Case& c : cases) {
    std::vector<int> counts = window::RepeatCounts(c.from, c.to);
    ASSERT_EQ(counts.size(), static_cast<size_t>(c.from));
    int sum = 0, start = 0;
    for (int i = 0; i < c.from; ++i) {
      EXPECT_GE(counts[i], c.to / c.from) << c.from << "->" << c.to << " at " << i;
      EXPECT_LE(counts[i], c.to / c.from + 1) << c.from << "->" << c.to << " at " << i;
      // Enlarged twice or more, the centre of each source pixel lands in
      // its own block.
      const int centre = (2 * i + 1) * c.to / (2 * c.from);
      if (c.to >= 2 * c.from) {
        EXPECT_TRUE(centre >= start && centre < start + counts[i]) << i;
      }
      start += counts[i];
      sum += counts[i];
    }
    EXPECT_EQ(sum, c.to);
  }
}

TEST(SharpScaler, EveryDestinationPixelIsItsNearestSourcePixel) {
  for (int bytes : {4, 3, 2, 1}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes a pixel");
    const int sw = 5, sh = 3, w = 13, h = 8, pitch = (w + 2) * bytes;
    std::vector<uint8_t> source(sw * sh * bytes);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> out(pitch * h, 0xEE);
    window::SharpScaler scaler;
    scaler.Fit(sw, sh, w, h);
    scaler.Scale(source.data(), bytes, out.data(), pitch);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        for (int b = 0; b < bytes; ++b)
          ASSERT_EQ(out[y * pitch + x * bytes + b],
                    source[((y * sh / h) * sw + x * sw / w) * bytes + b])
              << x << "," << y;
      for (int x = w * bytes; x < pitch; ++x) ASSERT_EQ(out[y * pitch + x], 0xEE) << "past the row";
    }
  }
}

}  // namespace
