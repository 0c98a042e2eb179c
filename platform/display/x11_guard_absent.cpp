// Where there is no X11 (Windows): no window is on it and none is lost through it; the window's
// own events tell when it goes.
#include "platform/display/x11_guard.h"

namespace platform::display {

bool GuardX11Connection(SDL_Window*) { return false; }

bool X11DisplayLost() { return false; }

}  // namespace platform::display
