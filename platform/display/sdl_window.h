// The PC's monitor as an SDL2 window: the 320x200 picture at the 4:3 aspect of a VGA monitor,
// scaled sharply (integer nearest-neighbour enlargement, then a linear step to the window),
// letterboxed, resizable and HiDPI-aware, or with the CRT look. Keys reach the PC as set-1 scan
// codes, except the window's own: Alt+Enter toggles desktop fullscreen, Ctrl+F6 cycles the
// filters, Ctrl+F5 and Ctrl+F7 go to the capture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture_hooks.h"
#include "platform/display.h"
#include "platform/picture/picture_controls.h"

namespace platform::display {

enum class WindowFilter {
  kSharp,    // whole-number enlargement, then one linear step to fill the 4:3 area
  kNearest,  // whole-number enlargement only, with black bars around it
  kCrt,      // the CRT look (platform/picture), sharp where the picture is under 800 lines
};

struct WindowSettings {
  // The starting size as scale x 320x240 (x 320x200 without the aspect); 0 for the largest
  // whole scale, at most 3, whose window fits the display's usable area.
  int scale = 0;
  bool aspect = true;  // false: square pixels, the picture 8:5
  WindowFilter filter = WindowFilter::kSharp;
  bool fullscreen = false;
  // An exact starting size in points instead of the scale (0 x 0: from the scale).
  int width = 0;
  int height = 0;
  std::string title = "vgaintro";
  // Whether SDL_VIDEODRIVER may name one of SDL's drivers that show nothing (offscreen,
  // dummy): yes when the window was asked for (--video=window, tests); no when it is only
  // tried (the default), so that the run falls back instead of playing to nobody.
  bool invisibleDriverAllowed = true;
  CaptureHooks* capture = nullptr;  // takes Ctrl+F5 and Ctrl+F7; not owned, may be null
  // Study mode: a click on the window is Space and the wheel is Right (towards you) and Left,
  // sent as their scan codes, so that they take the keys' one path.
  bool pointerKeys = false;
  picture::PictureControls controls;  // brightness, contrast, saturation of what is shown
  bool verbose = false;               // says on standard error when the CRT look falls back
};

class SdlWindow : public Display {
 public:
  // Tries to open the window (black until the graphics mode). When it cannot, IsOpen() is
  // false, FailureReason() says why, and EnterGraphicsMode() reports it and fails. A window
  // resized larger than the largest display (8192 pixels a side at most) is put back.
  explicit SdlWindow(const WindowSettings& settings = {});
  // A window of exactly this many points, otherwise as the default settings.
  SdlWindow(int width, int height);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool IsOpen() const;
  const std::string& FailureReason() const;
  // The renderer SDL chose (SDL_RENDER_DRIVER picks another), with the OpenGL renderer's own
  // name; when it rasterises in software, the window draws without it (see the Impl).
  const std::string& RendererName() const;

  bool EnterGraphicsMode(std::string& failure) override;
  void RestoreStartMode() override;
  // Converts the picture through the palette, shows it, and handles the window's events.
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override;
  std::optional<std::uint8_t> NextScanCode() override;
  std::int64_t NowMicroseconds() override;
  void SleepUntil(std::int64_t microseconds) override;
  bool CloseRequested() override;
  bool KeyboardAttached() override { return IsOpen(); }
  // The title becomes "<title> - <text>" (ASCII: X11's WM_NAME holds Latin-1 only).
  void ShowStatus(std::string_view text, std::int64_t frame, std::int64_t lastFrame,
                  bool playing) override;

  // Whether the window is in desktop fullscreen now (Alt+Enter, --fullscreen).
  bool IsFullscreen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// The ARGB8888 colour of each palette entry. The DAC keeps the low 6 bits of a component;
// they are widened to 8 as (v << 2) | (v >> 4), so 0 stays black and 63 is full intensity;
// then the picture controls, if any, are applied.
void BuildArgbTable(runtime::PaletteView palette, std::array<std::uint32_t, 256>& table,
                    const picture::PictureControls& controls = {});

}  // namespace platform::display
