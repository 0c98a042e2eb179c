// The PC's monitor as a canvas in a web page: the picture converted through the palette with
// the DAC widening of the window and handed to the page's script, the page's keys as set-1
// scan codes, and the waits turned into yields to the browser (the build runs the program
// under Asyncify), paced by requestAnimationFrame. The page's script is web/page.js. With the
// CRT look the picture is made here at the canvas's size in device pixels, in bands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/picture/crt_look.h"
#include "platform/picture/picture_controls.h"
#include "platform/scan_code_queue.h"

namespace platform::web {

// ?filter= and the knobs of the page.
struct WebLook {
  enum class Filter { kSharp, kNearest, kCrt } filter = Filter::kSharp;
  picture::PictureControls controls;
};

class WebDisplay : public Display {
 public:
  // The page shows black until the graphics mode.
  explicit WebDisplay(const WebLook& look = {});
  ~WebDisplay() override;

  bool EnterGraphicsMode(std::string& failure) override;
  // Leaves the last picture on the page: the end of a run keeps it under the "Play again"
  // button. Keys go back to the browser.
  void RestoreStartMode() override;
  // Keeps the picture when it differs from the one shown; it is drawn before the program
  // next gives the browser a turn. A run that never waits (unpaced) gives it one here, every
  // few milliseconds, so that the page stays alive and shows its pictures.
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override;
  std::optional<std::uint8_t> NextScanCode() override;
  // The page's clock, which stands still while the tab is hidden.
  std::int64_t NowMicroseconds() override;
  // Draws the kept picture, then waits for the browser's next frames until the time has come
  // or a key arrives; in a hidden tab it waits for the tab to show again.
  void SleepUntil(std::int64_t microseconds) override;
  bool CloseRequested() override { return false; }
  bool KeyboardAttached() override { return true; }
  // The line under the canvas, the slider and the link to the frame; window.intro.shown gets
  // the checksum line of the picture held, for the tests.
  void ShowStatus(std::string_view text, std::int64_t frame, std::int64_t lastFrame,
                  bool playing) override;

  // Draws the kept picture now (the end of a run).
  void Flush();

 private:
  void TakePageKeys();
  // The CRT look at the canvas's size; false where it is under 800 lines (sharp instead).
  bool FlushCrt();

  WebLook look;
  std::unique_ptr<picture::CrtLook> crt;
  std::vector<std::uint32_t> band;  // rows of the CRT picture on their way to the page

  bool pending = false;  // `picture` and `palette` hold a picture not yet drawn
  bool shownAny = false;
  std::array<std::uint8_t, runtime::kFramebufferBytes> picture{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
  std::array<std::uint32_t, runtime::kFramebufferBytes> rgba{};
  std::int64_t lastTurn = 0;  // when the browser last had a turn

  // Scan code bytes waiting for the PC; a key event that does not fit is dropped whole.
  ScanCodeQueue keys;
};

}  // namespace platform::web
