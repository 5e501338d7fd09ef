// What the page must know of the program, the machine and the key router,
// handed to its script from their own definitions rather than written again
// in JavaScript: the model's file name, the screen's size, the hotkeys; and
// the native tools' way of making any message one printable line.
#include <emscripten.h>

#include <string>

#include "convert/printable.h"

#include "driver/program.h"
#include "host/key_router.h"
#include "pc/virtual/machine.h"

extern "C" EMSCRIPTEN_KEEPALIVE const char* spin3ds_model_file() { return MODEL_FILE_NAME; }
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_screen_width() { return pc::SCREEN_WIDTH; }
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_screen_height() { return pc::SCREEN_HEIGHT; }
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_hotkey_toggle_fullscreen() {
  return static_cast<int>(host::HotKey::kToggleFullscreen);
}
extern "C" EMSCRIPTEN_KEEPALIVE int spin3ds_hotkey_screenshot() {
  return static_cast<int>(host::HotKey::kScreenshot);
}

// text (UTF-8) as the one line the page shows (convert::Printable); valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* spin3ds_printable(const char* text) {
  static std::string line;
  line = convert::Printable(text);
  return line.c_str();
}
