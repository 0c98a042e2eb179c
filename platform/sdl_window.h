// The PC's monitor as an SDL2 window: the 320x200 picture at the 4:3 aspect of a VGA monitor,
// scaled sharply (integer nearest-neighbour enlargement, then a linear step to the window),
// letterboxed, resizable and HiDPI-aware. Keys reach the PC as set-1 scan codes.
#pragma once

#include <memory>
#include <string>

#include "platform/posix_console.h"

namespace platform {

class SdlWindow : public ConsoleHost {
 public:
  // Tries to open the window (960x720 by default). When it cannot, IsOpen() is false,
  // FailureReason() says why, and EnterGraphicsMode() reports it and fails.
  explicit SdlWindow(int width = 960, int height = 720);
  ~SdlWindow() override;

  bool IsOpen() const;
  const std::string& FailureReason() const;

  bool EnterGraphicsMode() override;
  void RestoreStartMode() override;
  void Present(runtime::Moment moment, runtime::FramebufferView framebuffer, runtime::PaletteView palette) override;
  std::optional<std::uint8_t> NextScanCode() override;
  std::int64_t NowMicroseconds() override;
  void SleepUntil(std::int64_t microseconds) override;
  bool StopRequested() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// True when SDL can open a display here (used to pick the default backend).
bool DisplayAvailable(std::string* reason);

}  // namespace platform
