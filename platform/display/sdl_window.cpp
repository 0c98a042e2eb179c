// The SDL2 window: choosing a video driver that shows something, opening the window and its
// renderer (or the window surface, where the renderer rasterises in software), closing it, and
// the Display calls. Its events are in window_events.cpp, its drawing in window_drawing.cpp;
// SDL stays inside platform/display/.
#include "platform/display/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/capture_hooks.h"
#include "platform/display/render_choice.h"
#include "platform/display/window_state.h"
#include "platform/display/x11_guard.h"

namespace platform::display {
namespace {

// A wait no longer than this listens to nothing but the clock: the events that came meanwhile
// (keys, the X server's completion of the last picture) are taken when it ends, so a paced
// frame costs one wake-up. Longer waits (the title card's pause) end as soon as a key comes.
constexpr std::int64_t kDeafWaitMicroseconds = 20'000;

// SDL's drivers that open no window anyone can see.
bool ShowsNothing(const char* driver) {
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(driver, invisible) == 0) return true;  // SDL matches the names so
  }
  return false;
}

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
  WindowSize size = settings.width > 0 && settings.height > 0
                        ? WindowSize{settings.width, settings.height}
                        : StartingSize(settings.scale, settings.aspect, usable.w, usable.h);
  // The CRT look opens large enough for its scanlines unless a size or scale was asked for.
  if (settings.filter == WindowFilter::kCrt && settings.scale == 0 && settings.width == 0) {
    size = CrtStartingSize(settings.aspect, usable.w, usable.h);
    if (size.height < 2 * picture::kScanlines) {
      std::fprintf(stderr,
                   "vgaintro: the screen leaves room for %d picture lines, and the CRT look needs "
                   "%d; the picture is sharp until the window is larger\n",
                   size.height, 2 * picture::kScanlines);
    }
  }
  // CPU or renderer, decided before the window is made, so that it is made once: an OpenGL
  // window for SDL's OpenGL renderer, a plain one when no renderer is made at all.
  const char* renderDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const char* videoDriver = SDL_GetCurrentVideoDriver();
  const RenderChoice choice = ChooseRender(GatherRenderFacts(renderDriver, videoDriver));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  const bool openGlRenderer = renderDriver == nullptr || *renderDriver == '\0' ||
                              SDL_strcasecmp(renderDriver, "opengl") == 0;
  if (!choice.cpuWeights && openGlRenderer && videoDriver != nullptr &&
      SDL_strcasecmp(videoDriver, "x11") == 0) {
    flags |= SDL_WINDOW_OPENGL;
  }
  window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            size.width, size.height, flags);
  if (window == nullptr) return failed();
  onX11 = GuardX11Connection(window, x11Display, x11Window);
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
  if (choice.cpuWeights && UseWindowSurface()) {
    cpuWeights = choice.cpuWeights;
    rendererName = std::string("none, scaled by the CPU into the window") +
                   (x11Surface ? "'s shared image" : " surface") + " with the weights of " +
                   (*cpuWeights == LinearWeights::kEighthsRounded ? "Mesa's llvmpipe"
                                                                  : "SDL's software renderer") +
                   ", as " + choice.reason;
    SDL_StopTextInput();  // keys only; no IME composing over the picture
    open = true;
    Draw();
    return true;
  }
  // No vsync: the frames are paced by the PC's own clock, not by the host's refresh rate.
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer == nullptr) return failed();
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    maxTextureWidth = info.max_texture_width;
    maxTextureHeight = info.max_texture_height;
  }
  // The renderer made can still turn out to rasterise in software (Mesa's llvmpipe behind a
  // server that does offer direct rendering): the CPU path takes over from it then.
  const RasterInfo raster = SoftwareRaster(info);
  rendererName = raster.name + ", as " + choice.reason;
  if (raster.weights && UseWindowSurface()) {
    cpuWeights = raster.weights;
    rendererName += "; scaled by the CPU into the window surface, as it rasterises in software";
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

bool SdlWindow::Impl::Lost() {
  if (!onX11 || !X11DisplayLost()) return false;
  if (!lostReported) {
    lostReported = true;
    std::fputs("vgaintro: the window was closed by another program; the run ends\n", stderr);
  }
  return true;
}

void SdlWindow::Impl::Close() {
  if (Lost()) {
    // Tearing down through a dead connection can only fail; the process is about to end.
    static_cast<void>(x11Surface.release());
    enlarged = picture = crtTexture = nullptr;
    renderer = nullptr;
    window = nullptr;
    videoStarted = false;
    return;
  }
  x11Surface.reset();
  if (enlarged) SDL_DestroyTexture(enlarged);
  if (picture) SDL_DestroyTexture(picture);
  if (crtTexture) SDL_DestroyTexture(crtTexture);
  crtTexture = nullptr;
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
  impl->Show(framebuffer, palette);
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
    if (remaining <= kDeafWaitMicroseconds) {
      std::this_thread::sleep_until(impl->start + std::chrono::microseconds(microseconds));
      impl->PumpEvents();
      continue;
    }
    // Rounded up to whole milliseconds: waking a little late is harmless, early would spin.
    const int timeout = static_cast<int>(std::min<std::int64_t>((remaining + 999) / 1000, INT_MAX));
    SDL_Event event;
    if (WaitForEvent(event, timeout) == 1 && !impl->Lost()) {
      impl->HandleEvent(event);
      impl->PumpEvents();
    }
  }
}

void SdlWindow::ShowStatus(std::string_view text, std::int64_t, std::int64_t, bool) {
  if (!IsOpen() || impl->Lost()) return;
  std::string& title = impl->title;
  if (title.capacity() < impl->settings.title.size() + 128)
    title.reserve(impl->settings.title.size() + 128);  // once: a status never outgrows it
  title.assign(impl->settings.title);
  title.append(" - ");
  title.append(text.substr(0, std::min<std::size_t>(text.size(), 120)));
  SDL_SetWindowTitle(impl->window, title.c_str());
}

bool SdlWindow::CloseRequested() { return impl->quitRequested || impl->Lost(); }

}  // namespace platform::display
