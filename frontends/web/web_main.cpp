// The program on the virtual PC inside a web page, compiled to WebAssembly.
// The page's script starts a run and types keys through the exports below;
// the machine hands frames, its sleeps and the end of the run to the page.
#include <emscripten.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "driver/program.h"
#include "frontends/run/contract.h"
#include "frontends/run/controls.h"
#include "frontends/web/pacing.h"
#include "host/key_router.h"
#include "host/png_writer.h"
#include "pc/virtual/machine.h"

namespace {

// The page draws the frame (RGBA, 320x200) the machine has just scanned out,
// straight from the module's memory: its canvas takes RGBA, and the view
// spares the page a copy and a conversion of its own.
EM_JS(void, ShowFrame, (double frame_number, const uint8_t* rgba, int size),
      { Module.showFrame(frame_number, new Uint8ClampedArray(HEAPU8.buffer, rgba, size)); });

// The page offers a PNG file of these bytes as a download.
EM_JS(void, SavePng, (const uint8_t* png, int size),
      { Module.savePng(HEAPU8.slice(png, png + size)); });

EM_JS(void, ShowHash, (double frame_number, const char* hex),
      { Module.showHash(frame_number, UTF8ToString(hex)); });

// The end of the run: the exit code, the text screen's bytes, the machine's
// failure, and what the program gave back, made from the run layer's one
// list of the contract's fields: `contract` an object of its fields
// ({vector8_restored: true, ...}), `givenBack` the same in the list's order
// with the words to show ([{name, words, given_back}, ...]).
EM_JS(void, ShowEnd,
      (int exit_code, const char* text, int text_size, const char* failure, const char* contract,
       const char* given_back),
      {
        Module.showEnd({
          exitCode : exit_code,
          text : HEAPU8.slice(text, text + text_size),
          failure : UTF8ToString(failure),
          contract : JSON.parse(UTF8ToString(contract)),
          givenBack : JSON.parse(UTF8ToString(given_back))
        });
      });

host::KeyRouter router;
// Keys typed in the page and the page's End, carried out at the machine's
// interrupt points. No patience: the user sees a program that does not end.
run::Controls controls(run::Patience(), nullptr);
// The last frame handed to the page, as RGBA, opaque: what its canvas shows,
// also once the run has ended.
constexpr int kPixels = pc::SCREEN_WIDTH * pc::SCREEN_HEIGHT;
uint8_t shown[kPixels * 4];
bool shown_any = false;

void Show(uint64_t frame_number, const uint8_t* rgb) {
  for (int i = 0; i < kPixels; ++i, rgb += 3) {
    uint8_t* out = shown + 4 * i;
    out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2], out[3] = 0xFF;
  }
  shown_any = true;
  ShowFrame(static_cast<double>(frame_number), shown, static_cast<int>(sizeof shown));
}

web::Pacer pacer;
// The page's End has been asked for: until Esc has been pressed, the
// controls look at every interrupt point for the program's own handler.
bool leave_asked = false;

}  // namespace

// A key at the physical position of HID usage `usage` went down, repeated or
// up. Returns the window's hotkey it was (see host::HotKey), which the
// page carries out; other keys go to the PC's keyboard.
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_key(int usage, int pressed, int repeat, int alt_held) {
  const host::RoutedKey key = router.Route(usage, pressed != 0, repeat != 0, alt_held != 0);
  controls.Type(key.bytes.bytes, key.bytes.count);
  return static_cast<int>(key.hotkey);
}

// The page's End: Esc pressed and released once the program's own keyboard
// handler listens (one pressed before goes to the BIOS and is lost).
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_leave() {
  controls.Leave();
  leave_asked = true;
}

// Hands the page the PNG file of the frame it shows, byte for byte what the
// window's screenshot writes of that frame; nothing before the first frame.
extern "C" EMSCRIPTEN_KEEPALIVE void spin3ds_screenshot() {
  if (!shown_any) return;
  std::vector<uint8_t> rgb(vpc::kFrameBytes);
  for (int i = 0; i < kPixels; ++i) memcpy(&rgb[3 * i], shown + 4 * i, 3);
  const std::vector<uint8_t> png =
      image::EncodePng(pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, rgb.data());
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
  leave_asked = false;
  // The pacer and the controls in one callback. The page's keys and End
  // come only while the run sleeps (one thread), and it sleeps only in the
  // pacer, so the controls take them at the point where the sleep ends; and
  // until the pacer's next look at the clock neither has anything to do
  // (the page's controls have no patience, so no deadline), unless the End
  // waits for the program's handler.
  machine.OnInterruptPoint([&machine, test_frames](uint64_t now_ns) {
    if (test_frames <= 0) pacer.At(now_ns);
    controls.Tend(&machine, now_ns);
    const bool waiting = leave_asked && !controls.EscPressed();
    machine.SkipPointsUntil(waiting ? 0 : test_frames <= 0 ? pacer.NextCheck() : UINT64_MAX);
  });
  machine.OnFrame([&](uint64_t frame_number, const uint8_t* rgb) {
    Show(frame_number, rgb);
    if (test_frames <= 0 || frame_number != static_cast<uint64_t>(test_frames)) return;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx",
             static_cast<unsigned long long>(vpc::Fnv1a64(rgb, vpc::kFrameBytes)));
    ShowHash(static_cast<double>(frame_number), hex);
    controls.Leave();
    leave_asked = true;
    controls.Tend(&machine, machine.Now());
    if (!controls.EscPressed()) machine.SkipPointsUntil(0);
  });
  const vpc::RunResult result = machine.Run(ProgramMain);
  ShowEnd(result.exit_code, result.stdout_text.data(), static_cast<int>(result.stdout_text.size()),
          result.failure.c_str(), run::ContractJson(result.contract).c_str(),
          run::GivenBackJson(result.contract).c_str());
}
