// Placeholder until the window lands.
#include "platform/sdl_keymap.h"

namespace platform {

ScanBytes ScanCodesFor(int, bool) { return {}; }

}  // namespace platform
