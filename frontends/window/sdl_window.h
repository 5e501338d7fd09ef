// The host window, the only place SDL is used: it opens a resizable,
// high-DPI-aware window, presents 320x200 RGB24 frames in it at 4:3, and
// turns SDL's events into the frontend's own. No SDL type leaves this seam.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

namespace window {

struct HostEvent {
  enum Kind { kNothing, kKey, kClose, kWake, kDrop };
  Kind kind = kNothing;
  int usage = 0;  // HID usage of the key (an SDL scancode)
  bool pressed = false;
  bool repeat = false;
  bool alt_held = false;
  std::string path;  // kDrop: the file dropped on the window
};

class Window {
 public:
  // Opens the window; on failure (no display above all) returns nullptr and
  // says why in *error.
  static std::unique_ptr<Window> Open(const std::string& title, bool fullscreen,
                                      std::string* error);
  ~Window();

  // The next event, waiting up to timeout_ms for one; kNothing when none came.
  HostEvent Wait(int timeout_ms);
  // The next event if one is waiting, without waiting.
  HostEvent Poll();
  // Shows a frame. With WaitsForVsync it returns at the host's next
  // vertical blank; otherwise at once.
  void Present(const uint8_t* rgb);
  bool WaitsForVsync() const;
  // The refresh rate of the display the window is on, in Hz (60 when the
  // host does not say).
  int RefreshHz() const;
  // Which way frames reach the screen, for --stats.
  const char* PathName() const;
  void ToggleFullscreen();
  void SetTitle(const std::string& title);
  // Thread-safe: makes a Wait in progress return kWake.
  static void Wake();

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace window
