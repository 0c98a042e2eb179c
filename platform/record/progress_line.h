// A progress line on standard error for a recording that runs unpaced ("vgaintro: recording
// intro.mp4: 120 of 265 pictures"), for a person waiting at a terminal. It appears only after
// the first half second and is redrawn in place; main makes one only when standard error is a
// terminal, so nothing of it reaches a redirected standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/picture_sink.h"

namespace platform::record {

class ProgressLine : public runtime::PictureSink {
 public:
  // `what` names the recording in the line; `total` is the number of pictures of a whole run.
  ProgressLine(std::string what, std::int64_t total);

  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Ends the line, when one was shown.
  void Finish() override;

  // True when the descriptor is a terminal.
  static bool IsTerminal(int fd);

 private:
  void Show();

  std::string what;
  std::int64_t total;
  std::int64_t taken = 0;
  bool shown = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown{};
};

}  // namespace platform::record
