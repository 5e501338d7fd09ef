// The program on the virtual PC inside a web page, compiled to WebAssembly.
// The page's script starts a run and types keys through the exports below;
// the machine hands frames, its sleeps and the end of the run to the page.
#include <emscripten.h>
#include <stdio.h>

#include <vector>

#include "driver/program.h"
#include "frontends/web/pacing.h"
#include "host/key_router.h"
#include "host/png_writer.h"
#include "pc/virtual/machine.h"

namespace {

// The page draws the frame (RGB24, 320x200) the machine has just scanned out.
EM_JS(void, ShowFrame, (double frame_number, const uint8_t* rgb, int size),
      { Module.showFrame(frame_number, HEAPU8.subarray(rgb, rgb + size)); });

// The page offers a PNG file of these bytes as a download.
EM_JS(void, SavePng, (const uint8_t* png, int size),
      { Module.savePng(HEAPU8.slice(png, png + size)); });

EM_JS(void, ShowHash, (double frame_number, const char* hex),
      { Module.showHash(frame_number, UTF8ToString(hex)); });

EM_JS(void, ShowEnd,
      (int exit_code, const char* text, int text_size, const char* failure, int vector8,
       int vector9, int pit, int text_mode, int eoi, int interrupts),
      {
        Module.showEnd({
          exitCode : exit_code,
          text : HEAPU8.slice(text, text + text_size),
          failure : UTF8ToString(failure),
          contract : {
            vector8_restored : !!vector8,
            vector9_restored : !!vector9,
            pit_restored : !!pit,
            text_mode : !!text_mode,
            eoi_balanced : !!eoi,
            interrupts_enabled : !!interrupts
          }
        });
      });

host::KeyRouter router;
// Bytes typed in the page, waiting for the machine's next interrupt point.
std::vector<uint8_t> typed;
// The last frame handed to the page: what its canvas shows, also once the
// run has ended.
std::vector<uint8_t> shown;

web::Pacer pacer;

}  // namespace

// A key at the physical position of HID usage `usage` went down, repeated or
// up. Returns the window's hotkey it was (see host::HotKey), which the
// page carries out; other keys go to the PC's keyboard.
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_key(int usage, int pressed, int repeat, int alt_held) {
  const host::RoutedKey key = router.Route(usage, pressed != 0, repeat != 0, alt_held != 0);
  typed.insert(typed.end(), key.bytes.bytes, key.bytes.bytes + key.bytes.count);
  return static_cast<int>(key.hotkey);
}

// Hands the page the PNG file of the frame it shows, byte for byte what the
// window's screenshot writes of that frame; nothing before the first frame.
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_screenshot() {
  if (shown.empty()) return;
  const std::vector<uint8_t> png =
      image::EncodePng(vpc::kScreenWidth, vpc::kScreenHeight, shown.data());
  SavePng(png.data(), static_cast<int>(png.size()));
}

// Runs the program once, on OBJMODEL.3DS in the folder /run, on the
// deterministic clock. With test_frames 0 the run keeps pace with the host in
// batches (see pacing.h) until Esc is released; otherwise it runs flat out,
// the hash of frame test_frames goes to the page, and Esc is pressed then, as
// the recorder does.
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_run(int test_frames) {
  vpc::Config config;
  config.clock = vpc::ClockMode::Deterministic;
  config.root_dir = "/run";
  config.hash_frames = false;
  config.port_write_log_limit = 0;  // the page never inspects the run's port writes
  vpc::Machine machine(config);
  // An Esc pressed before the program's keyboard handler is in place goes to
  // the BIOS and is lost, so the test's press waits for the handler.
  bool esc_pressed = false;
  machine.OnInterruptPoint([&machine](uint64_t now_ns) {
    // Bytes queued at the same moment enter port 60h in order.
    for (uint8_t byte : typed) machine.QueueKey(now_ns, byte);
    typed.clear();
  });
  if (test_frames <= 0) machine.OnInterruptPoint([](uint64_t now_ns) { pacer.At(now_ns); });
  machine.OnFrame([&](uint64_t frame_number, const uint8_t* rgb) {
    shown.assign(rgb, rgb + vpc::kFrameBytes);
    ShowFrame(static_cast<double>(frame_number), rgb, vpc::kFrameBytes);
    if (test_frames <= 0 || esc_pressed || frame_number < static_cast<uint64_t>(test_frames))
      return;
    if (frame_number == static_cast<uint64_t>(test_frames)) {
      char hex[17];
      snprintf(hex, sizeof hex, "%016llx",
               static_cast<unsigned long long>(vpc::Fnv1a64(rgb, vpc::kFrameBytes)));
      ShowHash(static_cast<double>(frame_number), hex);
    }
    if (machine.KeyboardHandlerInstalled()) {
      machine.PressEsc();
      esc_pressed = true;
    }
  });
  const vpc::RunResult result = machine.Run(ProgramMain);
  const vpc::Contract& c = result.contract;
  ShowEnd(result.exit_code, result.stdout_text.data(), static_cast<int>(result.stdout_text.size()),
          result.failure.c_str(), c.vector8_restored, c.vector9_restored, c.pit_restored,
          c.text_mode, c.eoi_balanced, c.interrupts_enabled);
}
