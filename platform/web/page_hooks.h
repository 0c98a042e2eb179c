// What the page shows besides the picture, and what it tells tests: window.intro with `done`,
// `frames` (the scene frames shown so far) and `checksums` (the lines of the checksum log), the
// picture's text in the screen reader's region, a message line, and the "Play again" button
// that ends the wait after a run.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/picture_sink.h"

namespace platform::web {

// A picture sink that keeps window.intro up to date; it starts the hooks afresh when made.
class PageHooks : public runtime::PictureSink {
 public:
  PageHooks();
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  void Finish() override {}
  // Adds the text to the page's screen-reader region (which a new run empties).
  void TakeText(std::string_view text) override;
  // Sets window.intro.done and the exit status the run ended with.
  void Done(int status);
};

// Shows a line of text over the page (a URL option the page does not take).
void ShowMessage(std::string_view text);

// Shows "Play again" and waits until it is clicked; the program is suspended meanwhile.
void WaitForPlayAgain();

}  // namespace platform::web
