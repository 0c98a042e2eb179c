// Keeps the X11 window's errors from ending the process. Xlib's own handlers print the error
// and exit with status 1 when another client destroys the window (xkill, XDestroyWindow); with
// these the display is marked lost instead, and the run ends as the window's close button
// would end it.
// Built on Linux only; on Windows x11_absent.cpp says no window is on X11.
#pragma once

struct SDL_Window;
struct SDL_SysWMmsg;
union SDL_Event;

namespace platform::display {

// When the window is on X11, installs the handlers for its connection, gives its Xlib Display*
// and Window (untyped, so that no Xlib type reaches the callers) and returns true. Called by
// SdlWindow once its window is open. From then on an error about a window or drawable that is
// gone, or the loss of the connection itself, marks the display lost.
bool GuardX11Connection(SDL_Window* window, void*& display, unsigned long& x11Window);

// The XEvent of a window-system message when it came from X11; null otherwise.
const void* X11EventOf(const SDL_SysWMmsg* message);

// True once the display was marked lost.
bool X11DisplayLost();

// SDL_WaitEventTimeout (a timeout of 0 polls), returning 0 without an event when the display
// is lost, before or during the wait. Every wait for the window's events goes through here.
int WaitForEvent(SDL_Event& event, int timeoutMilliseconds);

}  // namespace platform::display
