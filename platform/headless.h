// The machine without a display: pictures go nowhere, no key is ever pressed, and the clock is
// virtual, so ticks and frames pass without waiting. Used by tests, export and benchmarks.
#pragma once

#include <cstdint>

#include "platform/posix_console.h"

namespace platform {

class Headless : public ConsoleHost {
 public:
  bool EnterGraphicsMode() override { return true; }
  void RestoreStartMode() override {}
  void Present(runtime::Moment, runtime::FramebufferView, runtime::PaletteView) override {}
  std::optional<std::uint8_t> NextScanCode() override { return std::nullopt; }
  bool KeyboardAttached() override { return false; }
  std::int64_t NowMicroseconds() override { return now; }
  void SleepUntil(std::int64_t microseconds) override {
    if (microseconds > now) now = microseconds;
  }

 private:
  std::int64_t now = 0;
};

}  // namespace platform
