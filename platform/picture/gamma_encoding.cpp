// The way back from linear light to an 8-bit value: a table of 65536 values made at its first
// use from kDecode22. In a file of its own so that the compiler, which cannot see the curve
// from here, makes it at run time instead of storing its 64 KB in the program.
#include <algorithm>

#include "platform/picture/gamma_tables.h"

namespace platform::picture {

const std::array<std::uint8_t, 65536>& EncodeTable() {
  // Value e covers the linear light from the midpoint below its own to the midpoint above, the
  // midpoints taken in the 24-bit scale of kDecode22 (a linear light l of 16 bits is l * 256
  // + l / 256 there, exactly 16777215 at full light).
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> made{};
    int value = 0;
    for (std::uint32_t linear = 0; linear < made.size(); ++linear) {
      const std::uint32_t fine = linear * 256 + linear / 256;
      while (value < 255 && 2 * fine >= kDecode22[static_cast<std::size_t>(value)] +
                                            kDecode22[static_cast<std::size_t>(value) + 1])
        ++value;
      made[linear] = static_cast<std::uint8_t>(value);
    }
    return made;
  }();
  return table;
}

std::uint8_t EncodeLinear(std::uint32_t linear) { return EncodeTable()[std::min(linear, 65535u)]; }

}  // namespace platform::picture
