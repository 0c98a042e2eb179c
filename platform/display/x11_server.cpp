// The X server's rendering extensions, from XQueryExtension on a connection opened and closed
// for the question.
#include "platform/display/x11_server.h"

#include <X11/Xlib.h>

namespace platform::display {

X11Rendering AskX11Server() {
  X11Rendering rendering;
  ::Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return rendering;
  int opcode = 0, event = 0, error = 0;
  rendering.directRendering = XQueryExtension(x, "DRI3", &opcode, &event, &error) == True ||
                              XQueryExtension(x, "DRI2", &opcode, &event, &error) == True;
  rendering.nvidiaGlx = XQueryExtension(x, "NV-GLX", &opcode, &event, &error) == True;
  XCloseDisplay(x);
  return rendering;
}

}  // namespace platform::display
