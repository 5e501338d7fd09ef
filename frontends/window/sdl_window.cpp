// The SDL2 window and renderer. The picture is scaled in two steps, as the
// sharpest way to reach a non-integer size without blur: nearest-neighbour
// by whole factors into a render target, then a linear stretch of the small
// remaining fraction into the letterboxed rectangle.
#include "frontends/window/sdl_window.h"

#include <SDL.h>

#include <stdlib.h>

#include <atomic>

#include "frontends/window/geometry.h"

namespace window {
namespace {

Uint32 wake_event = static_cast<Uint32>(-1);
// One wake-up in SDL's queue is enough however many frames arrive while the
// main thread is busy presenting.
std::atomic<bool> wake_queued{false};

HostEvent Translate(const SDL_Event& e) {
  HostEvent out;
  switch (e.type) {
    case SDL_QUIT: out.kind = HostEvent::kClose; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.kind = HostEvent::kClose;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = HostEvent::kKey;
      out.usage = static_cast<int>(e.key.keysym.scancode);  // HID usage by definition
      out.pressed = e.type == SDL_KEYDOWN;
      out.repeat = e.key.repeat != 0;
      out.alt_held = (e.key.keysym.mod & KMOD_ALT) != 0;
      break;
    default:
      if (e.type == wake_event) {
        wake_queued.store(false);
        out.kind = HostEvent::kWake;
      }
      break;
  }
  return out;
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;     // 320x200, scaled by nearest neighbour
  SDL_Texture* prescaled = nullptr;  // whole multiples of it, scaled linearly
  Size prescaled_factors;
  bool fullscreen = false;

  ~Impl() {
    if (prescaled) SDL_DestroyTexture(prescaled);
    if (source) SDL_DestroyTexture(source);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // The texture the picture is drawn through for this target, or nullptr to
  // copy the source straight there.
  SDL_Texture* Prescaled(const Rect& target) {
    const Size f = PrescaleFactors(target);
    const bool exact = target.w == kSourceWidth * f.w && target.h == kSourceHeight * f.h;
    if (exact || !SDL_RenderTargetSupported(renderer)) return nullptr;
    if (prescaled && (f.w != prescaled_factors.w || f.h != prescaled_factors.h)) {
      SDL_DestroyTexture(prescaled);
      prescaled = nullptr;
    }
    if (!prescaled) {
      prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    kSourceWidth * f.w, kSourceHeight * f.h);
      if (!prescaled) return nullptr;
      SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
      prescaled_factors = f;
    }
    return prescaled;
  }
};

std::unique_ptr<Window> Window::Open(const std::string& title, bool fullscreen,
                                     std::string* error) {
  // Ctrl+C and SIGTERM are the frontend's to handle: they end the program
  // through its own shut-down, not through SDL's quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // Without X or Wayland SDL would fall back to drivers that show nothing
  // (and spin), so only a video driver chosen on purpose may go without.
  const bool chosen_driver = getenv("SDL_VIDEODRIVER") != nullptr;
  if (!chosen_driver && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
    *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
  // A busy X server now and then fails SDL's first look at it, which then
  // reports no display at all; a few short retries ride that out.
  std::string driver;
  for (int attempt = 0;; ++attempt) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      driver = SDL_GetCurrentVideoDriver();
      if (chosen_driver || driver == "x11" || driver == "wayland") break;
      *error = "SDL found no X or Wayland display, only " + driver;
      SDL_Quit();
    } else {
      *error = SDL_GetError();
    }
    if (attempt == 4) return nullptr;
    SDL_Delay(200);
  }
  std::unique_ptr<Impl> impl(new Impl);
  if (wake_event == static_cast<Uint32>(-1)) wake_event = SDL_RegisterEvents(1);

  SDL_DisplayMode desktop;
  Size size = SDL_GetDesktopDisplayMode(0, &desktop) == 0
                  ? StartingWindowSize(desktop.w, desktop.h)
                  : StartingWindowSize(0, 0);
  // Hidden until the renderer exists: SDL replaces the window with a new one
  // when the renderer it picks needs another kind (OpenGL, say), and only
  // the final window should ever appear on the desktop.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  impl->fullscreen = fullscreen;
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.w, size.h, flags);
  if (!impl->window) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, kSourceWidth, kSourceWidth * kAspectHeight / kAspectWidth);
  impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) {
    *error = SDL_GetError();
    return nullptr;
  }
  impl->source = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB24,
                                   SDL_TEXTUREACCESS_STREAMING, kSourceWidth, kSourceHeight);
  if (!impl->source) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureScaleMode(impl->source, SDL_ScaleModeNearest);
  SDL_ShowWindow(impl->window);
  SDL_SetRenderDrawColor(impl->renderer, 0, 0, 0, 255);
  SDL_RenderClear(impl->renderer);
  SDL_RenderPresent(impl->renderer);
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

HostEvent Window::Wait(int timeout_ms) {
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeout_ms)) return HostEvent();
  return Translate(e);
}

HostEvent Window::Poll() {
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return HostEvent();
  return Translate(e);
}

void Window::Present(const uint8_t* rgb) {
  Impl& w = *impl_;
  SDL_UpdateTexture(w.source, nullptr, rgb, kSourceWidth * 3);
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(w.renderer, &out_w, &out_h);  // pixels, also on high-DPI
  const Rect box = Letterbox(out_w, out_h);
  const SDL_Rect dst{box.x, box.y, box.w, box.h};
  SDL_Texture* through = w.Prescaled(box);
  if (through) {
    SDL_SetRenderTarget(w.renderer, through);
    SDL_RenderCopy(w.renderer, w.source, nullptr, nullptr);
    SDL_SetRenderTarget(w.renderer, nullptr);
  }
  // Bars need clearing; a picture that covers the drawable needs none, and
  // under a software GL the clear is a whole pass of its own.
  if (box.w != out_w || box.h != out_h) SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, through ? through : w.source, nullptr, &dst);
  SDL_RenderPresent(w.renderer);
}

void Window::ToggleFullscreen() {
  Impl& w = *impl_;
  w.fullscreen = !w.fullscreen;
  SDL_SetWindowFullscreen(w.window, w.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::Wake() {
  if (wake_event == static_cast<Uint32>(-1) || wake_queued.exchange(true)) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = wake_event;
  if (SDL_PushEvent(&e) <= 0) wake_queued.store(false);
}

}  // namespace window
