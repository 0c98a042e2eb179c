// The window's events: closing, resizing and exposure, the render device's resets, the pointer
// over the picture in fullscreen, and the keys, which reach the PC as set-1 scan codes unless
// they are the window's own (Alt+Enter, Ctrl+F5, Ctrl+F6, Ctrl+F7).
#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/capture_hooks.h"
#include "platform/display/sdl_keymap.h"
#include "platform/display/window_state.h"
#include "platform/display/x11_guard.h"

namespace platform::display {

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
    case WindowHotkey::kNextFilter:
      NextFilter();
      break;
    case WindowHotkey::kRecordGif:
      if (settings.capture) settings.capture->ToggleGif(Now());
      break;
    case WindowHotkey::kNone:
      break;
  }
}

// Ctrl+F6: sharp, nearest, crt and round again; the picture drawn anew in the next filter.
void SdlWindow::Impl::NextFilter() {
  switch (settings.filter) {
    case WindowFilter::kSharp:
      settings.filter = WindowFilter::kNearest;
      break;
    case WindowFilter::kNearest:
      settings.filter = WindowFilter::kCrt;
      crt.SetColours(runtime::PaletteView(shownPalette.data(), shownPalette.size()),
                     settings.controls);
      break;
    case WindowFilter::kCrt:
      settings.filter = WindowFilter::kSharp;
      break;
  }
  if (settings.verbose) {
    static constexpr const char* kNames[] = {"sharp", "nearest", "crt"};
    std::fprintf(stderr, "vgaintro: window filter %s\n", kNames[static_cast<int>(settings.filter)]);
  }
  reportedPattern.reset();
  surfaceCurrent = false;
  redrawWanted = true;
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
      if (crtTexture) SDL_DestroyTexture(crtTexture);
      enlarged = picture = crtTexture = nullptr;
      crtTextureWidth = crtTextureHeight = 0;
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
    case SDL_SYSWMEVENT:
      if (const void* x11Event = X11EventOf(event.syswm.msg); x11Surface && x11Event)
        x11Surface->Notice(x11Event);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (settings.pointerKeys && event.button.button == SDL_BUTTON_LEFT) {
        Queue(ScanCodesFor(SDL_SCANCODE_SPACE, true));
        Queue(ScanCodesFor(SDL_SCANCODE_SPACE, false));
      }
      break;
    case SDL_MOUSEWHEEL:
      if (settings.pointerKeys && event.wheel.y != 0) {
        const bool away = (event.wheel.y > 0) == (event.wheel.direction == SDL_MOUSEWHEEL_NORMAL);
        const SDL_Scancode step = away ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT;
        Queue(ScanCodesFor(step, true));
        Queue(ScanCodesFor(step, false));
      }
      break;
    default:
      break;
  }
}

void SdlWindow::Impl::PumpEvents() {
  // Once the connection is lost nothing more is read from it.
  SDL_Event event;
  while (!Lost() && WaitForEvent(event, 0) == 1) HandleEvent(event);
}

}  // namespace platform::display
