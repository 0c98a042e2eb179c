// The window as a module of its own: the one function the program calls to open it, and the
// table the module's C entry point hands out, so that SDL is loaded only when a window opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/display/sdl_window.h"

namespace platform::display {

// A window that was tried: the display (null only when the module could not be had), whether
// it opened, why not, and the renderer SDL chose.
struct OpenedWindow {
  std::unique_ptr<Display> display;
  bool open = false;
  std::string failure;
  std::string renderer;
};

// Tries to open a window with `settings`, as SdlWindow does.
OpenedWindow OpenWindow(const WindowSettings& settings);

// What the module's entry point returns. `interface` changes whenever this table or the types
// it passes change; `build` is the program's version, so that a module of another build is
// refused rather than called.
inline constexpr std::uint32_t kWindowModuleInterface = 1;
struct WindowModule {
  std::uint32_t interface;
  const char* build;
  OpenedWindow (*open)(const WindowSettings& settings);
};

}  // namespace platform::display

// The module's entry point, looked up by this name.
extern "C" const platform::display::WindowModule* vgaintro_window_module();
