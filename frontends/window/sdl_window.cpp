// The SDL2 window and its two ways to the screen. With a GPU, a renderer
// scales the picture in two steps, as the sharpest way to reach a
// non-integer size without blur: nearest-neighbour by whole factors into a
// render target, then a linear stretch of the small remaining fraction into
// the letterboxed rectangle. Without one, any renderer (SDL's own or GL in
// software) costs a core, so the picture is scaled here by whole pixels
// straight into the window's surface, which X11 shows from shared memory.
#include "frontends/window/sdl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>  // with Xlib's declarations where SDL has X11

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "frontends/window/geometry.h"
#include "frontends/window/sharp_scaler.h"

namespace window {
namespace {

Uint32 wake_event = static_cast<Uint32>(-1);
// One wake-up in SDL's queue is enough however many frames arrive while the
// main thread is busy presenting.
std::atomic<bool> wake_queued{false};
// Wake-ups reach SDL only while a window is open: threads that outlive the
// window (a conversion still under way) must not push into a queue that
// SDL_Quit tears down. Closing waits for a wake-up under way.
std::mutex wake_mutex;
bool wake_open = false;

#ifdef SDL_VIDEO_DRIVER_X11
// The core protocol's SendEvent request (X_SendEvent in Xproto.h).
const unsigned char kSendEventRequest = 25;
// The X windows the window has had, for the error handler below.
std::atomic<unsigned long> our_x_windows[4];
int (*next_x_error_handler)(::Display*, XErrorEvent*) = nullptr;

// A wake-up is an XSendEvent to the window on a connection of SDL's own,
// which the server may carry out after the window's destruction, sent on
// the main connection; the error then comes back as the last connection
// closes, and Xlib's own handler would end the process with exit code 1.
// That error alone is dropped; every other goes to Xlib's handler.
int OnXError(::Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == kSendEventRequest)
    for (const std::atomic<unsigned long>& w : our_x_windows)
      if (w.load() == e->resourceid) return 0;
  return next_x_error_handler ? next_x_error_handler(display, e) : 0;
}

// Before SDL_Init, so that SDL's own handler passes errors on to this one
// and SDL_Quit puts this one back.
void CatchXErrors() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  next_x_error_handler = XSetErrorHandler(OnXError);
}

// The X display and window of an SDL window, or false when it is not on X.
bool XWindowOf(SDL_Window* window, ::Display** display, ::Window* x_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *x_window = info.info.x11.window;
  return true;
}

void RememberXWindow(SDL_Window* window) {
  ::Display* display;
  ::Window x_window;
  if (!XWindowOf(window, &display, &x_window)) return;
  for (std::atomic<unsigned long>& w : our_x_windows) {
    unsigned long free_slot = 0;
    if (w.load() == x_window || w.compare_exchange_strong(free_slot, x_window)) return;
  }
  our_x_windows[0].store(x_window);  // the oldest is long gone
}

// UTF-8 as Latin-1 for WM_NAME, the name window managers without
// _NET_WM_NAME show: what Latin-1 lacks as ASCII where the titles' own
// characters need it (the dashes, the arrow, the ellipsis), else '?', as
// for bytes that are not UTF-8.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    // The sequence's length by its first byte; 0 for a byte none starts with.
    int length = 0;
    if (lead < 0x80)
      length = 1;
    else if ((lead & 0xE0) == 0xC0)
      length = 2;
    else if ((lead & 0xF0) == 0xE0)
      length = 3;
    else if ((lead & 0xF8) == 0xF0)
      length = 4;
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    bool valid = length > 0 && at + length <= utf8.size();
    for (int i = 1; valid && i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(utf8[at + i]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    at += valid ? length : 1;
    if (valid && (code < 0x80 || (code >= 0xA0 && code <= 0xFF)))
      out += static_cast<char>(code);
    else if (valid && (code == 0x2013 || code == 0x2014))  // dashes
      out += '-';
    else if (valid && code == 0x2192)  // rightwards arrow
      out += "->";
    else if (valid && code == 0x2026)  // ellipsis
      out += "...";
    else
      out += '?';
  }
  return out;
}

// SDL puts the title's bytes into WM_NAME typed as Latin-1 and, in the C
// locale the frontend runs in, no _NET_WM_NAME at all, so window managers
// would show UTF-8 as Latin-1. The title goes into _NET_WM_NAME as UTF-8
// and into WM_NAME as Latin-1.
bool SetXTitle(SDL_Window* window, const std::string& title) {
  ::Display* display;
  ::Window x_window;
  if (!XWindowOf(window, &display, &x_window)) return false;
  auto set = [&](Atom property, Atom type, const std::string& text) {
    XChangeProperty(display, x_window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  };
  set(XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
      title);
  set(XA_WM_NAME, XA_STRING, Latin1(title));
  XFlush(display);
  return true;
}
#else
void CatchXErrors() {}
void RememberXWindow(SDL_Window*) {}
bool SetXTitle(SDL_Window*, const std::string&) { return false; }
#endif

HostEvent Translate(const SDL_Event& e) {
  HostEvent out;
  switch (e.type) {
    case SDL_QUIT: out.kind = HostEvent::kClose; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.kind = HostEvent::kClose;
      break;
    case SDL_DROPFILE:
      out.kind = HostEvent::kDrop;
      out.path = e.drop.file;
      SDL_free(e.drop.file);
      break;
    case SDL_DROPTEXT: SDL_free(e.drop.file); break;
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

// Whether a renderer draws on the CPU: SDL's own software renderer, or GL
// served by Mesa's software rasterisers.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return false;
  typedef const GLubyte*(APIENTRY * GetString)(GLenum);
  GetString get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = get_string ? get_string(GL_RENDERER) : nullptr;
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return strstr(text, "llvmpipe") || strstr(text, "softpipe");
}

// Whether a window manager looks after the window: on X one that names
// itself on the root window; elsewhere the compositor always does.
bool ManagedWindow(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
  ::Display* display;
  ::Window x_window;
  if (!XWindowOf(window, &display, &x_window)) return true;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool named =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      count == 1;
  if (data) XFree(data);
  return named;
#else
  (void)window;
  return true;
#endif
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  bool fullscreen = false;
  SDL_Rect windowed{};  // where the window was before fullscreen taken by hand

  // With a GPU.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;     // 320x200, scaled by nearest neighbour
  SDL_Texture* prescaled = nullptr;  // whole multiples of it, scaled linearly
  Size prescaled_factors;

  // Without: the surface the picture was last fitted to, the frame in its
  // pixel format, and whether the bars need painting too (a new surface, or
  // the window exposed).
  SDL_Surface* surface = nullptr;
  int surface_w = 0, surface_h = 0;
  Uint32 surface_format = 0;
  Rect box;
  SharpScaler scaler;
  std::vector<uint8_t> converted;
  bool repaint = true;

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(wake_mutex);
      wake_open = false;
    }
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
    const bool exact = target.w == pc::SCREEN_WIDTH * f.w && target.h == pc::SCREEN_HEIGHT * f.h;
    if (exact || !SDL_RenderTargetSupported(renderer)) return nullptr;
    if (prescaled && (f.w != prescaled_factors.w || f.h != prescaled_factors.h)) {
      SDL_DestroyTexture(prescaled);
      prescaled = nullptr;
    }
    if (!prescaled) {
      prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    pc::SCREEN_WIDTH * f.w, pc::SCREEN_HEIGHT * f.h);
      if (!prescaled) return nullptr;
      SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
      prescaled_factors = f;
    }
    return prescaled;
  }

  // Fullscreen on or off. A window manager grants it; with none, SDL would
  // take the window for display-sized while it stays as it was, and fit the
  // picture to the size it believes, so the window is moved over its
  // display by hand and back.
  void SetFullscreen(bool on) {
    fullscreen = on;
    if (ManagedWindow(window)) {
      SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      return;
    }
    SDL_Rect to = windowed;
    if (on) {
      SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
      SDL_GetWindowSize(window, &windowed.w, &windowed.h);
      if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &to) != 0) return;
    }
    SDL_SetWindowPosition(window, to.x, to.y);
    SDL_SetWindowSize(window, to.w, to.h);
  }

  // The final window, before it shows: its title as the desktop reads it,
  // and wake-ups from now on.
  void Ready(const std::string& title) {
    RememberXWindow(window);
    SetTitle(title);
    std::lock_guard<std::mutex> lock(wake_mutex);
    wake_open = true;
    wake_queued.store(false);  // one left in the last window's queue went with it
  }

  void SetTitle(const std::string& title) {
    if (!SetXTitle(window, title)) SDL_SetWindowTitle(window, title.c_str());
  }

  void PresentThroughRenderer(const uint8_t* rgb);
  void PresentThroughSurface(const uint8_t* rgb);
  HostEvent Handle(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) repaint = true;
    return window::Translate(e);
  }
};

std::unique_ptr<Window> Window::Open(const std::string& title, bool fullscreen,
                                     std::string* error) {
  // Set before every SDL_Init, since SDL_Quit clears them.
  auto set_hints = [] {
    // Ctrl+C and SIGTERM are the frontend's to handle: they end the program
    // through its own shut-down, not through SDL's quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    // A window's surface is only used when drawing happens on the CPU
    // anyway, and SDL would back it with a GL texture otherwise (it decides
    // once, at the first surface asked for, which SDL's own software
    // renderer asks for too).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  };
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
  CatchXErrors();
  for (int attempt = 0;; ++attempt) {
    set_hints();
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
  Size size = SDL_GetDesktopDisplayMode(0, &desktop) == 0 ? StartingWindowSize(desktop.w, desktop.h)
                                                          : StartingWindowSize(0, 0);
  // Hidden until the renderer exists: SDL replaces the window with a new one
  // when the renderer it picks needs another kind (OpenGL, say), and only
  // the final window should ever appear on the desktop.
  // Fullscreen is asked for once the final window exists, before it shows.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  auto create_window = [&] {
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    size.w, size.h, flags);
    if (!impl->window) {
      *error = SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(impl->window, pc::SCREEN_WIDTH,
                             pc::SCREEN_WIDTH * kAspectHeight / kAspectWidth);
    return true;
  };
  if (!create_window()) return nullptr;
  impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) {
    *error = SDL_GetError();
    return nullptr;
  }
  if (DrawsInSoftware(impl->renderer)) {
    // A window that has had a renderer cannot hand out its surface: the
    // picture goes to a new one.
    SDL_DestroyRenderer(impl->renderer);
    impl->renderer = nullptr;
    SDL_DestroyWindow(impl->window);
    if (!create_window()) return nullptr;
    if (fullscreen) impl->SetFullscreen(true);
    impl->Ready(title);
    SDL_ShowWindow(impl->window);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
  }
  impl->source =
      SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                        pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT);
  if (!impl->source) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureScaleMode(impl->source, SDL_ScaleModeNearest);
  if (fullscreen) impl->SetFullscreen(true);
  impl->Ready(title);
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
  return impl_->Handle(e);
}

HostEvent Window::Poll() {
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return HostEvent();
  return impl_->Handle(e);
}

void Window::Present(const uint8_t* rgb) {
  if (impl_->renderer)
    impl_->PresentThroughRenderer(rgb);
  else
    impl_->PresentThroughSurface(rgb);
}

void Window::Impl::PresentThroughRenderer(const uint8_t* rgb) {
  SDL_UpdateTexture(source, nullptr, rgb, pc::SCREEN_WIDTH * 3);
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);  // pixels, also on high-DPI
  const Rect target = Letterbox(out_w, out_h);
  const SDL_Rect dst{target.x, target.y, target.w, target.h};
  SDL_Texture* through = Prescaled(target);
  if (through) {
    SDL_SetRenderTarget(renderer, through);
    SDL_RenderCopy(renderer, source, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
  }
  // Bars need clearing; a picture that covers the drawable needs none.
  if (target.w != out_w || target.h != out_h) SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, through ? through : source, nullptr, &dst);
  SDL_RenderPresent(renderer);
}

void Window::Impl::PresentThroughSurface(const uint8_t* rgb) {
  SDL_Surface* s = SDL_GetWindowSurface(window);  // a new one after each resize
  if (!s) return;
  const int bytes = s->format->BytesPerPixel;
  if (s != surface || s->w != surface_w || s->h != surface_h ||
      s->format->format != surface_format) {
    surface = s;
    surface_w = s->w;
    surface_h = s->h;
    surface_format = s->format->format;
    box = Letterbox(s->w, s->h);
    scaler.Fit(pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, box.w, box.h);
    converted.resize(static_cast<size_t>(pc::SCREEN_WIDTH) * pc::SCREEN_HEIGHT * bytes);
    repaint = true;
  }
  if (repaint) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  SDL_ConvertPixels(pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, SDL_PIXELFORMAT_RGB24, rgb,
                    pc::SCREEN_WIDTH * 3, surface_format, converted.data(),
                    pc::SCREEN_WIDTH * bytes);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  uint8_t* corner = static_cast<uint8_t*>(s->pixels) + box.y * s->pitch + box.x * bytes;
  scaler.Scale(converted.data(), bytes, corner, s->pitch);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  // Only the picture changes from frame to frame; the bars go once.
  const SDL_Rect changed{box.x, box.y, box.w, box.h};
  if (repaint)
    SDL_UpdateWindowSurface(window);
  else
    SDL_UpdateWindowSurfaceRects(window, &changed, 1);
  repaint = false;
}

bool Window::WaitsForVsync() const {
  SDL_RendererInfo info;
  return impl_->renderer && SDL_GetRendererInfo(impl_->renderer, &info) == 0 &&
         (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

int Window::RefreshHz() const {
  const int display = SDL_GetWindowDisplayIndex(impl_->window);
  SDL_DisplayMode mode;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

const char* Window::PathName() const { return impl_->renderer ? "renderer" : "window surface"; }

void Window::ToggleFullscreen() { impl_->SetFullscreen(!impl_->fullscreen); }

void Window::SetTitle(const std::string& title) { impl_->SetTitle(title); }

void Window::Wake() {
  std::lock_guard<std::mutex> lock(wake_mutex);
  if (!wake_open || wake_event == static_cast<Uint32>(-1) || wake_queued.exchange(true)) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = wake_event;
  if (SDL_PushEvent(&e) <= 0) wake_queued.store(false);
}

}  // namespace window
