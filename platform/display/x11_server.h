// What the X server $DISPLAY names offers for drawing, asked on a short connection of its own:
// direct rendering (DRI3 or DRI2) and NVIDIA's own GLX. Linux only; on Windows x11_absent.cpp
// answers that there is no such server.
#pragma once

namespace platform::display {

struct X11Rendering {
  bool directRendering = false;
  bool nvidiaGlx = false;
};

// Both false when the server cannot be reached.
X11Rendering AskX11Server();

}  // namespace platform::display
