// The window module's one exported symbol (the module's other symbols stay local): the table
// the program looks up after loading vgaintro-window.so.
#include "platform/display/window_module.h"

extern "C" __attribute__((visibility("default"))) const platform::display::WindowModule*
vgaintro_window_module() {
  static constexpr platform::display::WindowModule kTable{
      platform::display::kWindowModuleInterface, INTRO_VERSION, &platform::display::OpenWindow};
  return &kTable;
}
