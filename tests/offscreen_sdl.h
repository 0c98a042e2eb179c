// SDL's offscreen video driver for the window tests: the drivers chosen before SDL starts, and
// key events pushed the way SDL delivers them from a keyboard.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/environment_variable.h"

namespace testing_support {

// SDL's own renderer drawing into the window's memory. A GL renderer or a GL-backed window
// surface would load the system's GL libraries, which leave allocations the leak checker of the
// sanitizer build reports. Each test runs in a process of its own, so this holds for the test.
inline void UseOffscreenSdl() {
  SetEnvironment("SDL_VIDEODRIVER", "offscreen");
  SetEnvironment("SDL_RENDER_DRIVER", "software");
  SetEnvironment("SDL_FRAMEBUFFER_ACCELERATION", "0");
}

inline void PushKey(SDL_Scancode key, bool pressed, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

}  // namespace testing_support
