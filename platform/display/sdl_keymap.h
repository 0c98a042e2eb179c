// The one translation from SDL's physical key codes to the PC keyboard's set-1 scan codes, so
// that a key on the host reaches port 60h as the same bytes a 101-key US keyboard would send.
#pragma once

#include "platform/scan_code_queue.h"

namespace platform::display {

// The scan code bytes of a press (or a release) of the key with this SDL scancode. Called by
// the window for every key event, repeats included. Pause gives its six bytes on the press and
// nothing on the release, as on the PC.
ScanBytes ScanCodesFor(int sdlScancode, bool pressed);

}  // namespace platform::display
