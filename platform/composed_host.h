// The Host the runtime sees, made of two parts that app/main.cpp picks: a display for the
// pictures, keys and clock, and a console for standard input and output and the stop signals.
// A new backend is a new Display (or Console); nothing above this file changes.
#pragma once

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "runtime/host.h"

namespace platform {

class ComposedHost : public runtime::Host {
 public:
  // Neither part is owned; both outlive the host.
  ComposedHost(Display& pictures, Console& io) : display(pictures), console(io) {}

  bool EnterGraphicsMode() override {
    std::string failure;
    if (display.EnterGraphicsMode(failure)) return true;
    console.WriteStandardError("vgaintro: " + failure + "\n");
    return false;
  }
  void RestoreStartMode() override { display.RestoreStartMode(); }
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override {
    display.Present(progress, framebuffer, palette);
  }
  std::optional<std::uint8_t> NextScanCode() override { return display.NextScanCode(); }
  std::int64_t NowMicroseconds() override { return display.NowMicroseconds(); }
  // A stop signal does not wake the display, so the display sleeps in slices with a look at the
  // console between them; a stop ends a long wait (a frame at --fps=1) within one slice.
  void SleepUntil(std::int64_t microseconds) override {
    while (!console.StopRequested()) {
      const std::int64_t slice =
          std::min(microseconds, display.NowMicroseconds() + kStopCheckMicroseconds);
      display.SleepUntil(slice);
      const std::int64_t now = display.NowMicroseconds();
      if (now < slice || now >= microseconds) return;  // woken early (a key, a close), or done
    }
  }
  bool StopRequested() override { return display.CloseRequested() || console.StopRequested(); }
  bool KeyboardAttached() override { return display.KeyboardAttached(); }

  bool StandardInputIsConsole() override { return console.StandardInputIsConsole(); }
  bool StandardOutputIsConsole() override { return console.StandardOutputIsConsole(); }
  void WriteStandardOutput(std::string_view bytes) override { console.WriteStandardOutput(bytes); }
  void WriteStandardError(std::string_view bytes) override { console.WriteStandardError(bytes); }
  int ReadStandardInput() override { return console.ReadStandardInput(); }

 private:
  static constexpr std::int64_t kStopCheckMicroseconds = 20'000;

  Display& display;
  Console& console;
};

}  // namespace platform
