// The SDL window's state, shared by the rooms that make it: sdl_window.cpp opens and closes it
// and answers the Display calls, window_events.cpp turns SDL's events into scan codes, stop
// requests and the window's own keys, window_drawing.cpp converts and draws the picture.
// Private to platform/display/.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/sdl_window.h"
#include "platform/display/window_geometry.h"
#include "platform/display/window_hotkeys.h"
#include "platform/display/window_scaler.h"
#include "platform/display/x11_surface.h"
#include "platform/picture/crt_look.h"
#include "platform/scan_code_queue.h"
#include "runtime/vga.h"

namespace platform::display {

inline constexpr int kWidth = runtime::kScreenWidth;
inline constexpr int kHeight = runtime::kScreenHeight;
// No window is drawn into larger than this on a side, nor larger than the largest display: a
// window made huge (32767 pixels a side) makes the GL renderers allocate and draw beyond what
// they can, and crash; a 4096x4096 one on a smaller screen costs every frame for nothing.
inline constexpr int kMaxDrawnSide = 8192;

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
  // Set when the window draws on the CPU (decided before the window is made, or because the
  // renderer made rasterises in software): the picture is then scaled by the CPU with that
  // rasteriser's weights straight into the window surface, and no renderer is kept.
  std::optional<LinearWeights> cpuWeights;
  std::string rendererName;
  WindowScaler scaler;
  // The CRT look: planned for the picture's rectangle at each Draw; drawn when its pattern is
  // not kNone (crtShown), by the CPU into the surface or into crtTexture for the renderer.
  picture::CrtLook crt;
  bool crtShown = false;
  std::optional<picture::CrtPattern> reportedPattern;  // what --verbose last said
  SDL_Texture* crtTexture = nullptr;
  int crtTextureWidth = 0;
  int crtTextureHeight = 0;
  bool surfaceCurrent = false;  // the window surface holds the last picture, bars included
  // On X11 the CPU path draws into its own shared image, put without a round trip.
  void* x11Display = nullptr;
  unsigned long x11Window = 0;
  std::unique_ptr<X11Surface> x11Surface;
  PictureChanges changes{};  // where the picture being presented differs from the last
  bool open = false;

  bool graphicsMode = false;  // false: the text mode, shown as a black screen
  bool havePicture = false;   // the picture texture holds a presented frame
  // The picture last presented: a present of the same bytes converts and draws nothing.
  std::array<std::uint8_t, runtime::kFramebufferBytes> shownFramebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> shownPalette{};
  bool quitRequested = false;
  bool redrawWanted = false;
  std::array<std::uint32_t, 256> argb{};
  std::string title;  // the title with the status, its room kept from one status to the next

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
  std::int64_t Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }
  bool CreatePictureTexture();
  bool UseWindowSurface();
  // Where the CPU path draws: the shared image (once the server has read the last one) or
  // SDL's window surface, sized as the window; nullptr pixels when there is none.
  struct Target {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    SDL_Surface* sdl = nullptr;  // SDL's surface, to unlock and update
  };
  Target BeginSurface();
  void EndSurface(const Target& target, const PictureRect* area);
  void WaitForSurface();
  void OutputSize(int& width, int& height);
  void DrawOnSurface(const PictureRect& rect, ScaleFactors factors);
  void DrawChangesOnSurface();
  // Plans the CRT look for the rectangle; false when the filter is another or the picture is
  // too small for it (said once under --verbose), and the sharp picture is drawn.
  bool PlanCrt(const PictureRect& rect);
  void DrawCrtTexture(const PictureRect& rect);
  void NextFilter();
  void Close();
  void HandleEvent(const SDL_Event& event);
  void PumpEvents();
  void Queue(const ScanBytes& scan);
  // Takes a picture that differs from the one shown (window_drawing.cpp), and draws it.
  void Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette);
  void Draw();
};

}  // namespace platform::display
