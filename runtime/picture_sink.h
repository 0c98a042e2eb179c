// Receivers of the pictures of a run (frame capture, checksum logs, recorders). The PC hands
// each of them every picture with the time it stays on the screen, and finishes them once when
// the run ends, however it ends.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/vga.h"

namespace runtime {

// An output of the run that failed (a frame file that cannot be written). Ends the program
// with the message and exit status 2, after the display is put back.
struct OutputFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // frame is 0 for the title card and 1, 2, ... for the frames of the scene. The picture is
  // handed over once its time on the screen is known: the title card when its pause has ended
  // (the time the pause actually waited), a frame at its key poll (one frame period at the
  // run's frame rate, unpaced runs included). Throws OutputFailure when the picture cannot be
  // kept.
  virtual void Take(std::int64_t frame, FramebufferView framebuffer, PaletteView palette,
                    std::int64_t durationMicroseconds) = 0;
  // Called by the PC before the run waits (for a frame's deadline, the pause's next tick, a
  // byte of input, a key at the error prompt): a sink that keeps work back to do it in bulk
  // does it now, so that what it was given is in its file while the run stands still. Throws
  // OutputFailure as Take does.
  virtual void WriteKept() {}
  // The readable text of a line the picture shows, once, as it appears (the title card's note
  // when it is written, a scroller string when its first character enters the screen): for a
  // receiver that reads the run rather than sees it, such as a page's screen-reader region.
  virtual void TakeText(std::string_view /*text*/) {}
  // Called once when the run ends, on every path (normal end, run-time error, stop request, a
  // failed output), after the last Take. Throws OutputFailure when what was kept cannot be
  // completed.
  virtual void Finish() = 0;
};

}  // namespace runtime
