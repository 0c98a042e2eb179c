// The PC's monitor as an SDL2 window: the 320x200 picture at the 4:3 aspect of a VGA monitor,
// scaled sharply (integer nearest-neighbour enlargement, then a linear step to the window),
// letterboxed, resizable and HiDPI-aware. Keys reach the PC as set-1 scan codes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/display.h"

namespace platform {

class SdlWindow : public Display {
 public:
  // Tries to open the window (960x720 by default; black until the graphics mode). When it
  // cannot, IsOpen() is false, FailureReason() says why, and EnterGraphicsMode() reports it
  // and fails.
  explicit SdlWindow(int width = 960, int height = 720);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool IsOpen() const;
  const std::string& FailureReason() const;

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// Where the picture goes in a drawable area of this many pixels.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle that fits the area, centred; the rest are black bars.
PictureRect FitPicture(int areaWidth, int areaHeight);

// Integer enlargement of the 320x200 picture before the linear step.
struct ScaleFactors {
  int x = 1;
  int y = 1;
  bool operator==(const ScaleFactors&) const = default;
};

// The smallest factors making 320*x and 200*y at least the destination size (at least 1),
// limited so the enlarged picture fits a texture of maxWidth x maxHeight (0: no limit).
ScaleFactors IntegerFactors(int destinationWidth, int destinationHeight, int maxWidth = 0, int maxHeight = 0);

// The ARGB8888 colour of each palette entry. The DAC keeps the low 6 bits of a component;
// they are widened to 8 as (v << 2) | (v >> 4), so 0 stays black and 63 is full intensity.
void BuildArgbTable(runtime::PaletteView palette, std::array<std::uint32_t, 256>& table);

}  // namespace platform
