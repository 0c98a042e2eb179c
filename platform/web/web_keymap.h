// The page's keys as the PC keyboard sends them: a KeyboardEvent.code (the physical key, so the
// PC's US layout is kept whatever layout the browser's user has) to set-1 scan code bytes,
// through the one US layout table of the runtime.
#pragma once

#include <string_view>

#include "platform/scan_code_queue.h"

namespace platform::web {

// The bytes of a press (or release) of the key with this KeyboardEvent.code; count 0 for a key
// the 101-key keyboard lacks. Called by the web display for every key event, repeats included.
// Pause gives its six bytes on the press and nothing on the release, as on the PC.
ScanBytes ScanCodesForKeyCode(std::string_view code, bool pressed);

}  // namespace platform::web
