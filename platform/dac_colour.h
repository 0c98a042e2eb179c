// Turning the VGA DAC's 6-bit colour components into the 8 bits of a modern picture, the one
// rule that the window and the PNG files share.
#pragma once

#include <cstdint>

namespace platform {

// v << 2 | v >> 4: 0 stays black, 63 becomes full intensity 255. Only the low 6 bits count.
constexpr std::uint8_t WidenComponent(std::uint8_t v) {
  v &= 0x3F;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace platform
