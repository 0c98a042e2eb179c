// Where there is no X11 (Windows): no window is on it, none is lost through it (the window's own
// events tell when it goes), and no shared image is made, so the window draws through SDL's
// surface or renderer.
#include <SDL2/SDL.h>

#include "platform/display/x11_guard.h"
#include "platform/display/x11_server.h"
#include "platform/display/x11_surface.h"

namespace platform::display {

bool GuardX11Connection(SDL_Window*, void*&, unsigned long&) { return false; }

const void* X11EventOf(const SDL_SysWMmsg*) { return nullptr; }

bool X11DisplayLost() { return false; }

int WaitForEvent(SDL_Event& event, int timeoutMilliseconds) {
  return SDL_WaitEventTimeout(&event, timeoutMilliseconds);
}

X11Rendering AskX11Server() { return {}; }

// Create makes none, so the members below are never called on an object.
std::unique_ptr<X11Surface> X11Surface::Create(void*, unsigned long, int, int) { return nullptr; }
X11Surface::~X11Surface() = default;
void X11Surface::Put(int, int, int, int) {}
bool X11Surface::Notice(const void*) { return false; }

}  // namespace platform::display
