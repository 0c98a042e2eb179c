// Xlib error handlers that record a lost display and return, in place of the defaults that
// exit. After a lost connection Xlib's calls on it do nothing; SdlWindow stops drawing.
#include "platform/display/x11_guard.h"

#include <X11/Xlib.h>

#include <atomic>

namespace platform::display {
namespace {

std::atomic<bool> lost = false;

int OnError(Display*, XErrorEvent* error) {
  // The window or its drawable is gone: nothing more can be shown. Other errors are harmless
  // to the run and ignored.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) lost = true;
  return 0;
}

int OnConnectionError(Display*) {
  lost = true;
  return 0;
}

// Called when the handler above returns; returning from it keeps the process alive.
void OnConnectionErrorExit(Display*, void*) { lost = true; }

}  // namespace

void GuardX11Connection(void* display) {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionError);
  XSetIOErrorExitHandler(static_cast<Display*>(display), OnConnectionErrorExit, nullptr);
}

bool X11DisplayLost() { return lost; }

}  // namespace platform::display
