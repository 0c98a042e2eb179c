// The machine without a display: pictures go nowhere, no key is ever pressed, and the clock is
// virtual, so ticks and frames pass without waiting. Used by tests, export and benchmarks.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace platform {

class Headless : public Display {
 public:
  bool EnterGraphicsMode(std::string&) override { return true; }
  void RestoreStartMode() override {}
  void Present(const runtime::Progress&, runtime::FramebufferView, runtime::PaletteView) override {}
  std::optional<std::uint8_t> NextScanCode() override { return std::nullopt; }
  std::int64_t NowMicroseconds() override { return now; }
  void SleepUntil(std::int64_t microseconds) override {
    if (microseconds > now) now = microseconds;
  }
  bool CloseRequested() override { return false; }
  bool KeyboardAttached() override { return false; }
  bool ShowsPictures() const override { return false; }

 private:
  std::int64_t now = 0;
};

}  // namespace platform
