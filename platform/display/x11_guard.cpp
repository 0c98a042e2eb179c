// Xlib error handlers that record a lost display and return, in place of the defaults that
// exit. After a lost connection Xlib's calls on it do nothing; SdlWindow stops drawing.
#include "platform/display/x11_guard.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csetjmp>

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

// Armed while SDL waits for events. SDL goes on reading a connection Xlib has given up on
// (it crashed in its event code when another client killed ours), so a loss found inside that
// wait jumps back out of SDL and Xlib, which are C and have nothing to unwind.
thread_local std::jmp_buf* eventWait = nullptr;

// Called when the handler above returns. Outside the event wait, returning keeps the process
// alive: the calls made on the connection afterwards do nothing.
void OnConnectionErrorExit(Display*, void*) {
  lost = true;
  if (std::jmp_buf* back = eventWait; back != nullptr) {
    eventWait = nullptr;
    std::longjmp(*back, 1);
  }
}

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

int WaitForEvent(SDL_Event& event, int timeoutMilliseconds) {
  if (lost) return 0;
  std::jmp_buf back;
  if (setjmp(back) != 0) return 0;
  eventWait = &back;
  const int got = SDL_WaitEventTimeout(&event, timeoutMilliseconds);
  eventWait = nullptr;
  return got;
}

}  // namespace platform::display
