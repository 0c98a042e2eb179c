// A decoded terminal key as the PC keyboard would send it: the set-1 scan code bytes of the
// press and then of the release, with the modifier keys pressed around it, in the one US layout
// the rest of the program uses.
#pragma once

#include <array>
#include <cstdint>

#include "platform/terminal/key_decoder.h"

namespace platform::terminal {

struct KeyScanCodes {
  std::array<std::uint8_t, 16> bytes{};
  int count = 0;
};

// The bytes of a press and release of the key; empty for a key the PC keyboard lacks (and for
// kStop, which is no key).
KeyScanCodes ScanCodesOf(const KeyPress& press);

}  // namespace platform::terminal
