// The web page's run, natively: the bundled model on the deterministic
// clock with a point callback as the page's pacer has, and a copy of each
// frame as the page keeps it, for FRAMES frames flat out, then Esc.
// Prints the host time per frame; under `valgrind --tool=callgrind` it shows
// where the machine's share of a page's frame goes.
// usage: spin3ds-bench-page-run MODEL_FOLDER [FRAMES]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "driver/program.h"
#include "pc/virtual/machine.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: spin3ds-bench-page-run MODEL_FOLDER [FRAMES]\n");
    return 2;
  }
  const uint64_t frames = argc > 2 ? strtoull(argv[2], nullptr, 10) : 2000;
  vpc::Config config;
  config.clock = vpc::ClockMode::Deterministic;
  config.root_dir = argv[1];
  config.hash_frames = false;
  config.port_write_log_limit = 0;
  vpc::Machine machine(config);
  // The page's pacer looks at the host clock once a millisecond of virtual
  // time (here it only counts those looks) and has nothing to do between.
  uint64_t check_at = 0, checks = 0;
  machine.OnInterruptPoint([&](uint64_t now_ns) {
    if (now_ns >= check_at) {
      ++checks;
      check_at = now_ns + 1000000;
    }
    machine.SkipPointsUntil(check_at);
  });
  std::vector<uint8_t> shown;
  const auto start = std::chrono::steady_clock::now();
  auto counted_from = start;
  const uint64_t warm_up = frames / 10;
  machine.OnFrame([&](uint64_t frame_number, const uint8_t* rgb) {
    shown.assign(rgb, rgb + vpc::kFrameBytes);
    if (frame_number == warm_up) counted_from = std::chrono::steady_clock::now();
    if (frame_number == frames) machine.PressEsc();
  });
  const vpc::RunResult result = machine.Run(ProgramMain);
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - counted_from)
          .count();
  if (result.frames < frames) {
    fprintf(stderr, "spin3ds-bench-page-run: the run ended after %llu frames: %s\n",
            static_cast<unsigned long long>(result.frames), result.failure.c_str());
    return 1;
  }
  printf("{\"frames\": %llu, \"us_per_frame\": %.1f, \"clock_checks\": %llu}\n",
         static_cast<unsigned long long>(frames - warm_up), ns / 1000 / (frames - warm_up),
         static_cast<unsigned long long>(checks));
  return 0;
}
