// Receivers of the pictures of a run (frame capture, checksum logs). The PC hands each of them
// the title card when the title pause begins and every frame at its key poll.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "runtime/host.h"

namespace runtime {

// An output of the run that failed (a frame file that cannot be written). Ends the program
// with the message and exit status 2, after the display is put back.
struct OutputFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // frame is 0 for the title card and 1, 2, ... for the frames of the scene. Throws
  // OutputFailure when the picture cannot be kept.
  virtual void Take(std::int64_t frame, FramebufferView framebuffer, PaletteView palette) = 0;
};

}  // namespace runtime
