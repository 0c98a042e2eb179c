// Opening the window for the program, whether the window is linked in or loaded as a module.
#include "platform/display/window_module.h"

namespace platform::display {

OpenedWindow OpenWindow(const WindowSettings& settings) {
  auto window = std::make_unique<SdlWindow>(settings);
  OpenedWindow opened;
  opened.open = window->IsOpen();
  opened.failure = window->FailureReason();
  opened.renderer = window->RendererName();
  opened.display = std::move(window);
  return opened;
}

}  // namespace platform::display
