// What the window's capture keys reach: an interface, so that the window knows nothing of the
// files and encoders behind it (WindowCapture in platform/record/ is the one behind it).
#pragma once

#include <cstdint>

#include "runtime/host.h"

namespace platform {

class CaptureHooks {
 public:
  virtual ~CaptureHooks() = default;
  // Called by the window at every picture it shows, with its clock in microseconds. Must be
  // quick and allocate nothing.
  virtual void Shown(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
                     runtime::PaletteView palette, std::int64_t now) = 0;
  // Ctrl+F5: the picture on the screen is saved.
  virtual void Screenshot() = 0;
  // Ctrl+F7: a GIF of what the window shows starts, or the running one ends and is saved.
  virtual void ToggleGif(std::int64_t now) = 0;
  // The run has ended (the display goes back to its start state): a running GIF is saved.
  virtual void Stop(std::int64_t now) = 0;
};

}  // namespace platform
