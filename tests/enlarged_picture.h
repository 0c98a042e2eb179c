// A picture of the intro as a pixel terminal should show it, worked out from the framebuffer
// and the palette alone: width x height pixels, each the framebuffer pixel under it (the 4:3
// picture stretched over whole pixels), in the DAC's colour widened to 8 bits.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/dac_colour.h"
#include "tests/headless_pictures.h"

namespace testing_terminal {

inline std::uint32_t EnlargedPixel(const Picture& picture, int x, int y, int width, int height) {
  const std::size_t index =
      picture.framebuffer[static_cast<std::size_t>((y * 200 / height) * 320 + x * 320 / width)];
  std::uint32_t rgb = 0;
  for (std::size_t c = 0; c < 3; ++c)
    rgb = rgb << 8 | platform::WidenComponent(picture.palette[index * 3 + c]);
  return rgb;
}

// Whether every component of two 0xRRGGBB colours is within `levels` of the other.
inline bool WithinLevels(std::uint32_t a, std::uint32_t b, int levels) {
  for (const int shift : {16, 8, 0}) {
    const int difference =
        static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(difference) > levels) return false;
  }
  return true;
}

}  // namespace testing_terminal
