// A display: what shows the pictures and owns the keys and the clock (the SDL window in
// display/, the terminal, the web page's canvas, the headless machine). ComposedHost joins one
// with a Console into the Host the runtime sees; KeyScript wraps a display to add scripted keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "runtime/host.h"

namespace platform {

class Display {
 public:
  virtual ~Display() = default;

  // Enters the 320x200 mode. False when it cannot be shown; `failure` then says why, in one
  // line without the program name.
  virtual bool EnterGraphicsMode(std::string& failure) = 0;
  // Back to the start state; called once by the exit steps of every end.
  virtual void RestoreStartMode() = 0;
  // As Host::Present.
  virtual void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette) = 0;
  // As Host::NextScanCode.
  virtual std::optional<std::uint8_t> NextScanCode() = 0;
  // Monotonic time in microseconds.
  virtual std::int64_t NowMicroseconds() = 0;
  // Waits until the time has come or a scan code or close request arrives; returns at once
  // when one already waits. May return early; callers look at the time again.
  virtual void SleepUntil(std::int64_t microseconds) = 0;
  // True once the user closed the display (the window's close button).
  virtual bool CloseRequested() = 0;
  // False when no key can ever arrive.
  virtual bool KeyboardAttached() = 0;

  // What the program may show beside the display. False when no picture is seen anywhere (a
  // recording made without one may then show its progress on the terminal).
  virtual bool ShowsPictures() const { return true; }
  // True when the pictures are drawn on the terminal that standard error goes to: nothing else
  // may write there while they are up.
  virtual bool DrawsOnTheTerminal() const { return false; }
  // The console the run writes through beside this display: `process` itself, or one that
  // holds standard error's messages while the pictures cover the terminal. Lives as long as
  // the display.
  virtual Console& ConsoleBeside(Console& process) { return process; }

  // Study mode's frame counter, beside the picture and never in it: the window's title, a line
  // under the picture in the terminal, a line under the canvas on the page. `frame` is the
  // picture shown (0 for the title card) of `lastFrame`. Called by the study player whenever
  // the text changes; must not allocate.
  virtual void ShowStatus(std::string_view /*text*/, std::int64_t /*frame*/,
                          std::int64_t /*lastFrame*/, bool /*playing*/) {}
};

}  // namespace platform
