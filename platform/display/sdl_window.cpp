// The SDL2 window backend: converts the 8-bit framebuffer through the 6-bit palette into a
// streaming texture, enlarges it by whole factors (nearest) and then scales it linearly into a
// 4:3 rectangle of the window, and turns SDL key and window events into the PC's scan codes
// and stop requests. Where the renderer would rasterise in software, the same picture is made
// by the CPU from row and column maps (window_scaler) straight into the window surface. SDL
// stays inside this file and the key map.
#include "platform/display/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/capture_hooks.h"
#include "platform/dac_colour.h"
#include "platform/display/sdl_keymap.h"
#include "platform/display/window_hotkeys.h"
#include "platform/display/window_scaler.h"
#include "platform/display/x11_guard.h"
#include "platform/scan_code_queue.h"

namespace platform::display {
namespace {

constexpr int kWidth = runtime::kScreenWidth;
constexpr int kHeight = runtime::kScreenHeight;
// No window is drawn into larger than this on a side, nor larger than the largest display: a
// window made huge (32767 pixels a side) makes the GL renderers allocate and draw beyond what
// they can, and crash; a 4096x4096 one on a smaller screen costs every frame for nothing.
constexpr int kMaxDrawnSide = 8192;

// SDL's drivers that open no window anyone can see.
bool ShowsNothing(const char* driver) {
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(driver, invisible) == 0) return true;  // SDL matches the names so
  }
  return false;
}

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// What a renderer is called, and the weights of its linear filter when it rasterises in
// software: SDL's own software renderer, or OpenGL on Mesa's llvmpipe (as under Xvfb and on
// many virtual machines). Other rasterisers keep the renderer's own two-step scaling.
struct RasterInfo {
  std::string name;
  std::optional<LinearWeights> weights;
};

RasterInfo SoftwareRaster(const SDL_RendererInfo& info) {
  RasterInfo raster;
  raster.name = info.name != nullptr ? info.name : "unknown";
  if (raster.name == "software") {
    raster.weights = LinearWeights::kSeventhsFloored;
  } else if (raster.name.starts_with("opengl")) {
    // The renderer's context is current once the renderer exists.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (gl != nullptr) {
      const std::string glName = reinterpret_cast<const char*>(gl);
      raster.name += " (" + glName + ")";
      if (glName.starts_with("llvmpipe")) raster.weights = LinearWeights::kEighthsRounded;
    }
  }
  return raster;
}

}  // namespace

PictureRect FitPicture(int areaWidth, int areaHeight, bool aspect) {
  if (areaWidth <= 0 || areaHeight <= 0) return {};
  PictureRect rect;
  // Rounded to the nearest pixel, which never exceeds the area on the side that is filled.
  const int across = aspect ? 4 : 8, down = aspect ? 3 : 5;
  if (areaWidth * down > areaHeight * across) {
    rect.height = areaHeight;
    rect.width = (areaHeight * across * 2 + down) / (down * 2);
  } else {
    rect.width = areaWidth;
    rect.height = (areaWidth * down * 2 + across) / (across * 2);
  }
  rect.x = (areaWidth - rect.width) / 2;
  rect.y = (areaHeight - rect.height) / 2;
  return rect;
}

PictureRect WholePicture(int areaWidth, int areaHeight, bool aspect) {
  int down = areaHeight / kHeight;
  int across = areaWidth / kWidth;
  if (aspect) {
    // A VGA pixel is 5/6 as wide as it is tall on a 4:3 monitor.
    across = std::min(across, std::max(1, (down * 5 + 3) / 6));
    down = std::min(down, std::max(1, (across * 6 + 2) / 5));
  } else {
    across = down = std::min(across, down);
  }
  if (across < 1 || down < 1) return {};
  PictureRect rect{0, 0, kWidth * across, kHeight * down};
  rect.x = (areaWidth - rect.width) / 2;
  rect.y = (areaHeight - rect.height) / 2;
  return rect;
}

WindowSize StartingSize(int scale, bool aspect, int usableWidth, int usableHeight) {
  const int baseHeight = aspect ? 240 : kHeight;
  const bool known = usableWidth > 0 && usableHeight > 0;
  int n = scale > 0 ? scale : 3;
  while (known && n > 1 && (n * kWidth > usableWidth || n * baseHeight > usableHeight)) --n;
  WindowSize size{n * kWidth, n * baseHeight};
  if (known && (size.width > usableWidth || size.height > usableHeight)) {
    const PictureRect fitted = FitPicture(usableWidth, usableHeight, aspect);
    size = {fitted.width, fitted.height};
  }
  return size;
}

ScaleFactors IntegerFactors(int destinationWidth, int destinationHeight, int maxWidth,
                            int maxHeight) {
  ScaleFactors factors;
  factors.x = std::max(1, CeilDiv(destinationWidth, kWidth));
  factors.y = std::max(1, CeilDiv(destinationHeight, kHeight));
  if (maxWidth > 0) factors.x = std::min(factors.x, std::max(1, maxWidth / kWidth));
  if (maxHeight > 0) factors.y = std::min(factors.y, std::max(1, maxHeight / kHeight));
  return factors;
}

void BuildArgbTable(runtime::PaletteView palette, std::array<std::uint32_t, 256>& table) {
  const auto widen = [](std::uint8_t component) -> std::uint32_t {
    return WidenComponent(component);
  };
  for (std::size_t entry = 0; entry < table.size(); ++entry) {
    const std::uint8_t* rgb = &palette[entry * 3];
    table[entry] = 0xFF000000u | (widen(rgb[0]) << 16) | (widen(rgb[1]) << 8) | widen(rgb[2]);
  }
}

struct SdlWindow::Impl {
  WindowSettings settings;
  HotkeyFilter hotkeys;
  bool fullscreen = false;
  bool cursorHidden = false;
  PictureRect shownRect;  // where the last Draw put the picture, in output pixels
  std::string reason;
  bool videoStarted = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* picture = nullptr;   // 320x200, the converted framebuffer
  SDL_Texture* enlarged = nullptr;  // the picture enlarged by enlargedFactors
  ScaleFactors enlargedFactors{0, 0};
  int maxTextureWidth = 0;
  int maxTextureHeight = 0;

  // The largest the window is drawn at (see kMaxDrawnSide); a larger one is put back.
  int maxDrawnWidth = kMaxDrawnSide;
  int maxDrawnHeight = kMaxDrawnSide;
  bool onX11 = false;
  bool lostReported = false;
  // Set when the renderer rasterises in software: the picture is then scaled by the CPU with
  // the renderer's own weights straight into the window surface, and no renderer is kept.
  std::optional<LinearWeights> cpuWeights;
  std::string rendererName;
  WindowScaler scaler;
  bool surfaceCurrent = false;  // the window surface holds the last picture, bars included
  PictureChanges changes{};     // where the picture being presented differs from the last
  bool open = false;

  bool graphicsMode = false;  // false: the text mode, shown as a black screen
  bool havePicture = false;   // the picture texture holds a presented frame
  // The picture last presented: a present of the same bytes converts and draws nothing.
  std::array<std::uint8_t, runtime::kFramebufferBytes> shownFramebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> shownPalette{};
  bool quitRequested = false;
  bool redrawWanted = false;
  std::array<std::uint32_t, 256> argb{};

  // Bytes waiting for the PC to read them; far more than a frame's worth of typing. A key event
  // that does not fit is dropped whole, as a full keyboard controller would lose it.
  ScanCodeQueue keys;

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  bool StartVideo();  // false with `reason` set
  // True once another program destroyed the window or its connection (said once on stderr).
  bool Lost();
  bool Open();
  void SetFullscreen(bool on);
  void TrackPointer(int x, int y);
  void Act(WindowHotkey hotkey);
  std::int64_t Now() const;
  bool CreatePictureTexture();
  bool UseWindowSurface();
  void OutputSize(int& width, int& height);
  void DrawOnSurface(const PictureRect& rect, ScaleFactors factors);
  void DrawChangesOnSurface();
  void Close();
  void HandleEvent(const SDL_Event& event);
  void PumpEvents();
  void Queue(const ScanBytes& scan);
  void Draw();
};

bool SdlWindow::Impl::StartVideo() {
  // SDL_VIDEODRIVER set by the user: that driver and no other. Empty counts as not set.
  if (const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER); named != nullptr && *named != '\0') {
    if (!settings.invisibleDriverAllowed && ShowsNothing(named)) {
      reason = std::string("SDL_VIDEODRIVER=") + named + " shows nothing on a screen";
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    reason = SDL_GetError();
    return false;
  }
  // Otherwise the drivers that show something, in SDL's order. SDL would fall back to its
  // offscreen driver, and the intro would play to nobody instead of falling back to headless.
  const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    const std::string_view name = driver;
    if (ShowsNothing(driver)) continue;
    std::string failure;
    if (name == "wayland" && (runtimeDirectory == nullptr || *runtimeDirectory == '\0')) {
      // Without it no compositor can be found, and libwayland says so on standard error.
      failure = "wayland not available (no XDG_RUNTIME_DIR)";
    } else {
      // Over an empty SDL_VIDEODRIVER too, which a plain hint would not override.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
      failure = SDL_GetError();
    }
    if (!reason.empty()) reason += ", ";
    reason += failure;
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (reason.empty()) reason = "this SDL has no display driver";
  return false;
}

bool SdlWindow::Impl::Open() {
  // The console's own SIGINT/SIGTERM handlers already turn a signal into a stop.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!StartVideo()) return false;
  videoStarted = true;
  const auto failed = [this] {
    reason = SDL_GetError();
    if (reason.empty()) reason = "unknown SDL failure";
    return false;
  };
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  const WindowSize size = settings.width > 0 && settings.height > 0
                              ? WindowSize{settings.width, settings.height}
                              : StartingSize(settings.scale, settings.aspect, usable.w, usable.h);
  window =
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return failed();
  SDL_SysWMinfo system{};
  SDL_VERSION(&system.version);
  if (SDL_GetWindowWMInfo(window, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11) {
    onX11 = true;
    GuardX11Connection(system.info.x11.display);
  }
  // The largest display bounds the drawn size (an invisible driver's display is a made-up
  // size, not a limit); asked of the window manager, and put back in Draw if it is not kept.
  const char* driver = SDL_GetCurrentVideoDriver();
  int largestWidth = 0;
  int largestHeight = 0;
  for (int display = 0;
       driver != nullptr && !ShowsNothing(driver) && display < SDL_GetNumVideoDisplays();
       ++display) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) continue;
    largestWidth = std::max(largestWidth, mode.w);
    largestHeight = std::max(largestHeight, mode.h);
  }
  if (largestWidth > 0 && largestHeight > 0) {
    maxDrawnWidth = std::min(kMaxDrawnSide, largestWidth);
    maxDrawnHeight = std::min(kMaxDrawnSide, largestHeight);
  }
  SDL_SetWindowMaximumSize(window, maxDrawnWidth, maxDrawnHeight);
  if (settings.fullscreen) SetFullscreen(true);
  // A window surface (the software renderer's, or the CPU path's) is the system's own
  // framebuffer, shared memory on X11, and not one more texture of an OpenGL renderer.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // No vsync: the frames are paced by the PC's own clock, not by the host's refresh rate.
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer == nullptr) return failed();
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    maxTextureWidth = info.max_texture_width;
    maxTextureHeight = info.max_texture_height;
  }
  const RasterInfo raster = SoftwareRaster(info);
  rendererName = raster.name;
  if (raster.weights && UseWindowSurface()) {
    cpuWeights = raster.weights;
    rendererName += ", scaled by the CPU into the window surface";
  } else if (renderer == nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) return failed();
  }
  if (!cpuWeights && !CreatePictureTexture()) return failed();
  SDL_StopTextInput();  // keys only; no IME composing over the picture
  open = true;
  Draw();
  return true;
}

// Without the renderer, on the window's own surface when it holds 32-bit xRGB pixels.
bool SdlWindow::Impl::UseWindowSurface() {
  SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  const std::uint32_t format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// The picture's changed pixels only, into the surface that holds the previous picture.
void SdlWindow::Impl::DrawChangesOnSurface() {
  if (Lost()) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const PictureRect drawn = scaler.DrawChanges(
      runtime::FramebufferView(shownFramebuffer.data(), shownFramebuffer.size()), argb, changes,
      static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (drawn.width > 0 && drawn.height > 0) {
    const SDL_Rect area{drawn.x, drawn.y, drawn.width, drawn.height};
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
  }
}

// The size drawn into, in pixels (HiDPI included).
void SdlWindow::Impl::OutputSize(int& width, int& height) {
  if (cpuWeights) {
    SDL_GetWindowSizeInPixels(window, &width, &height);
  } else {
    SDL_GetRendererOutputSize(renderer, &width, &height);
  }
}

void SdlWindow::Impl::DrawOnSurface(const PictureRect& rect, ScaleFactors factors) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);  // made anew by SDL after a resize
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
  const int pitch = surface->pitch / 4;
  if (graphicsMode && havePicture && rect.width > 0 && rect.height > 0 &&
      rect.x + rect.width <= surface->w && rect.y + rect.height <= surface->h) {
    scaler.Plan(surface->w, surface->h, rect, factors, *cpuWeights);
    scaler.DrawAll(runtime::FramebufferView(shownFramebuffer.data(), shownFramebuffer.size()), argb,
                   pixels, pitch);
  } else {
    for (int y = 0; y < surface->h; ++y) std::fill_n(pixels + y * pitch, surface->w, 0xFF000000u);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  surfaceCurrent = true;
  SDL_UpdateWindowSurface(window);
}

bool SdlWindow::Impl::CreatePictureTexture() {
  picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kWidth, kHeight);
  if (picture == nullptr) return false;
  SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
  return true;
}

bool SdlWindow::Impl::Lost() {
  if (!onX11 || !X11DisplayLost()) return false;
  if (!lostReported) {
    lostReported = true;
    std::fputs("intro: the window was closed by another program; the run ends\n", stderr);
  }
  return true;
}

void SdlWindow::Impl::Close() {
  if (Lost()) {
    // Tearing down through a dead connection can only fail; the process is about to end.
    enlarged = picture = nullptr;
    renderer = nullptr;
    window = nullptr;
    videoStarted = false;
    return;
  }
  if (enlarged) SDL_DestroyTexture(enlarged);
  if (picture) SDL_DestroyTexture(picture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  open = false;
  enlarged = picture = nullptr;
  renderer = nullptr;
  window = nullptr;
  if (videoStarted) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    videoStarted = false;
  }
}

void SdlWindow::Impl::SetFullscreen(bool on) {
  if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  fullscreen = on;
  if (!on && cursorHidden) {
    SDL_ShowCursor(SDL_ENABLE);
    cursorHidden = false;
  }
  redrawWanted = true;
}

// In fullscreen the cursor is hidden while it is over the picture; x and y are window points.
void SdlWindow::Impl::TrackPointer(int x, int y) {
  if (!fullscreen) return;
  int pointsWidth = 0, pointsHeight = 0, pixelsWidth = 0, pixelsHeight = 0;
  SDL_GetWindowSize(window, &pointsWidth, &pointsHeight);
  OutputSize(pixelsWidth, pixelsHeight);
  if (pointsWidth <= 0 || pointsHeight <= 0) return;
  const int px = x * pixelsWidth / pointsWidth, py = y * pixelsHeight / pointsHeight;
  const bool over = px >= shownRect.x && px < shownRect.x + shownRect.width && py >= shownRect.y &&
                    py < shownRect.y + shownRect.height;
  if (over != cursorHidden) {
    SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
    cursorHidden = over;
  }
}

void SdlWindow::Impl::Act(WindowHotkey hotkey) {
  switch (hotkey) {
    case WindowHotkey::kFullscreen:
      SetFullscreen(!fullscreen);
      break;
    case WindowHotkey::kScreenshot:
      if (settings.capture) settings.capture->Screenshot();
      break;
    case WindowHotkey::kRecordGif:
      if (settings.capture) settings.capture->ToggleGif(Now());
      break;
    case WindowHotkey::kNone:
      break;
  }
}

std::int64_t SdlWindow::Impl::Now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

void SdlWindow::Impl::Queue(const ScanBytes& scan) {
  keys.PushKey(scan.bytes.data(), static_cast<std::size_t>(scan.count));
}

void SdlWindow::Impl::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quitRequested = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quitRequested = true;
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          surfaceCurrent = false;
          redrawWanted = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          redrawWanted = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      redrawWanted = true;  // the enlarged texture is drawn afresh from the picture anyway
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is gone; the screen stays black until the next picture arrives.
      if (enlarged) SDL_DestroyTexture(enlarged);
      if (picture) SDL_DestroyTexture(picture);
      enlarged = picture = nullptr;
      enlargedFactors = {0, 0};
      havePicture = false;
      CreatePictureTexture();
      redrawWanted = true;
      break;
    case SDL_KEYDOWN:  // repeats included: a held key repeats on the PC as well
    case SDL_KEYUP: {
      WindowHotkey hotkey = WindowHotkey::kNone;
      if (hotkeys.Filter(event.key.keysym.scancode, event.type == SDL_KEYDOWN,
                         event.key.repeat != 0, event.key.keysym.mod, hotkey)) {
        Act(hotkey);
        break;
      }
      Queue(ScanCodesFor(event.key.keysym.scancode, event.type == SDL_KEYDOWN));
      break;
    }
    case SDL_MOUSEMOTION:
      TrackPointer(event.motion.x, event.motion.y);
      break;
    default:
      break;
  }
}

void SdlWindow::Impl::PumpEvents() {
  // A connection lost in one of these calls takes no more requests: each would only fill
  // Xlib's buffer, which then fails its requests.
  SDL_Event event;
  while (!Lost() && SDL_PollEvent(&event) == 1) HandleEvent(event);
}

void SdlWindow::Impl::Draw() {
  redrawWanted = false;
  if (Lost()) return;
  int outputWidth = 0;
  int outputHeight = 0;
  OutputSize(outputWidth, outputHeight);
  if (outputWidth > maxDrawnWidth || outputHeight > maxDrawnHeight) {
    // Resized beyond the largest size all the same: put back, and drawn once it is.
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_SetWindowSize(window, std::min(windowWidth, maxDrawnWidth),
                      std::min(windowHeight, maxDrawnHeight));
    redrawWanted = true;
    return;
  }
  const bool sharp = settings.filter == WindowFilter::kSharp;
  const PictureRect rect = sharp ? FitPicture(outputWidth, outputHeight, settings.aspect)
                                 : WholePicture(outputWidth, outputHeight, settings.aspect);
  shownRect = rect;
  if (cpuWeights) {
    if (surfaceCurrent) {
      SDL_UpdateWindowSurface(window);  // shown again as it is: an exposure
    } else {
      // The nearest filter's picture is a whole enlargement, whose linear step blends nothing.
      DrawOnSurface(rect, sharp ? IntegerFactors(rect.width, rect.height)
                                : ScaleFactors{rect.width / kWidth, rect.height / kHeight});
    }
    return;
  }
  const bool showPicture =
      graphicsMode && havePicture && picture != nullptr && rect.width > 0 && rect.height > 0;

  // Step 1: whole-factor nearest-neighbour enlargement, so every source row and column
  // becomes the same number of pixels before the final, slightly shrinking linear step. The
  // nearest filter's picture is already a whole enlargement: copied as it is.
  SDL_Texture* source = picture;
  if (showPicture && sharp) {
    const ScaleFactors factors =
        IntegerFactors(rect.width, rect.height, maxTextureWidth, maxTextureHeight);
    if (enlarged == nullptr || factors != enlargedFactors) {
      if (enlarged) SDL_DestroyTexture(enlarged);
      enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kWidth * factors.x, kHeight * factors.y);
      enlargedFactors = enlarged ? factors : ScaleFactors{0, 0};
      if (enlarged) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
    }
    if (enlarged && SDL_SetRenderTarget(renderer, enlarged) == 0) {
      SDL_RenderCopy(renderer, picture, nullptr, nullptr);
      source = enlarged;
    }
  }

  // Step 2: black bars, and the linear step into the 4:3 rectangle. Without an enlarged
  // texture the picture is stretched directly, nearest-neighbour.
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (showPicture) {
    const SDL_Rect destination{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderCopy(renderer, source, nullptr, &destination);
  }
  SDL_RenderPresent(renderer);
}

SdlWindow::SdlWindow(const WindowSettings& settings) : impl(std::make_unique<Impl>()) {
  impl->settings = settings;
  if (!impl->Open()) impl->Close();
}

SdlWindow::SdlWindow(int width, int height)
    : SdlWindow([&] {
        WindowSettings settings;
        settings.width = width;
        settings.height = height;
        return settings;
      }()) {}

bool SdlWindow::IsFullscreen() const { return impl->fullscreen; }

SdlWindow::~SdlWindow() { impl->Close(); }

bool SdlWindow::IsOpen() const { return impl->open; }

const std::string& SdlWindow::RendererName() const { return impl->rendererName; }

const std::string& SdlWindow::FailureReason() const { return impl->reason; }

bool SdlWindow::EnterGraphicsMode(std::string& failure) {
  if (!IsOpen()) {
    failure = "cannot open the window: " + impl->reason;
    return false;
  }
  impl->graphicsMode = true;
  impl->havePicture = false;  // nothing of the mode's picture has been seen yet
  impl->surfaceCurrent = false;
  return true;
}

void SdlWindow::RestoreStartMode() {
  if (impl->settings.capture) impl->settings.capture->Stop(impl->Now());
  if (!IsOpen()) return;
  impl->graphicsMode = false;
  impl->surfaceCurrent = false;
  impl->Draw();  // back to the black text screen until the window closes
}

void SdlWindow::Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
                        runtime::PaletteView palette) {
  if (!IsOpen() || impl->Lost()) return;
  impl->PumpEvents();
  if (!impl->graphicsMode || impl->Lost()) return;
  if (impl->settings.capture)
    impl->settings.capture->Shown(progress, framebuffer, palette, impl->Now());
  // The same picture again (the title card through its pause, a waiting prompt) is neither
  // converted nor drawn; only an exposure or a resize draws it again, from what it was. On the
  // window surface, a picture in the same colours is drawn only where it changed.
  const bool samePalette =
      impl->havePicture && std::equal(palette.begin(), palette.end(), impl->shownPalette.begin());
  if (impl->cpuWeights && samePalette && impl->surfaceCurrent && !impl->redrawWanted) {
    if (!FindChanges(
            runtime::FramebufferView(impl->shownFramebuffer.data(), impl->shownFramebuffer.size()),
            framebuffer, impl->changes)) {
      return;
    }
    std::copy(framebuffer.begin(), framebuffer.end(), impl->shownFramebuffer.begin());
    impl->DrawChangesOnSurface();
    return;
  }
  const bool same = samePalette && std::equal(framebuffer.begin(), framebuffer.end(),
                                              impl->shownFramebuffer.begin());
  if (same) {
    if (impl->redrawWanted) impl->Draw();
    return;
  }
  std::copy(framebuffer.begin(), framebuffer.end(), impl->shownFramebuffer.begin());
  std::copy(palette.begin(), palette.end(), impl->shownPalette.begin());
  BuildArgbTable(palette, impl->argb);
  if (impl->cpuWeights) {
    impl->havePicture = true;
    impl->surfaceCurrent = false;
  } else if (impl->picture != nullptr) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(impl->picture, nullptr, &pixels, &pitch) == 0) {
      const std::uint8_t* in = framebuffer.data();
      for (int y = 0; y < kHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < kWidth; ++x) row[x] = impl->argb[*in++];
      }
      SDL_UnlockTexture(impl->picture);
      impl->havePicture = true;
    }
  }
  impl->Draw();
}

std::optional<std::uint8_t> SdlWindow::NextScanCode() { return impl->keys.Pop(); }

std::int64_t SdlWindow::NowMicroseconds() { return impl->Now(); }

void SdlWindow::SleepUntil(std::int64_t microseconds) {
  if (!IsOpen()) {
    std::this_thread::sleep_until(impl->start + std::chrono::microseconds(microseconds));
    return;
  }
  for (;;) {
    if (impl->redrawWanted) impl->Draw();
    if (!impl->keys.Empty() || impl->quitRequested || impl->Lost()) return;
    const std::int64_t remaining = microseconds - NowMicroseconds();
    if (remaining <= 0) return;
    // Rounded up to whole milliseconds: waking a little late is harmless, early would spin.
    const int timeout = static_cast<int>(std::min<std::int64_t>((remaining + 999) / 1000, INT_MAX));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) == 1 && !impl->Lost()) {
      impl->HandleEvent(event);
      impl->PumpEvents();
    }
  }
}

bool SdlWindow::CloseRequested() { return impl->quitRequested || impl->Lost(); }

}  // namespace platform::display
