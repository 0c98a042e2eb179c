// Xlib error handlers that record a lost display and return, in place of the defaults that
// exit. After a lost connection Xlib's calls on it do nothing; SdlWindow stops drawing.
#include "platform/display/x11_guard.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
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

bool GuardX11Connection(SDL_Window* window, void*& display, unsigned long& x11Window) {
  SDL_SysWMinfo system{};
  SDL_VERSION(&system.version);
  if (SDL_GetWindowWMInfo(window, &system) != SDL_TRUE || system.subsystem != SDL_SYSWM_X11)
    return false;
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionError);
  XSetIOErrorExitHandler(system.info.x11.display, OnConnectionErrorExit, nullptr);
  display = system.info.x11.display;
  x11Window = system.info.x11.window;
  return true;
}

const void* X11EventOf(const SDL_SysWMmsg* message) {
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return nullptr;
  return &message->msg.x11.event;
}

bool X11DisplayLost() { return lost; }

}  // namespace platform::display
