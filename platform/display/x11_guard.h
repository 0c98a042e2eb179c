// Keeps the X11 window's errors from ending the process. Xlib's own handlers print the error
// and exit with status 1 when another client destroys the window (xkill, XDestroyWindow); with
// these the display is marked lost instead, and the run ends as the window's close button
// would end it.
#pragma once

namespace platform::display {

// Installs the handlers for the connection of the window (an Xlib Display*, passed untyped so
// that no Xlib type reaches the callers). Called by SdlWindow once its window is open on X11.
// From then on an error about a window or drawable that is gone, or the loss of the connection
// itself, marks the display lost.
void GuardX11Connection(void* display);

// True once the display was marked lost.
bool X11DisplayLost();

}  // namespace platform::display
