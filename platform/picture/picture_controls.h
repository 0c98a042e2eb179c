// The monitor's knobs: brightness, contrast and saturation, -100..100 each (0 leaves a colour as
// it is), applied to an 8-bit RGB colour in integers, the same on every machine. They change
// the picture shown and the captures asked to look like it, never the exact outputs.
#pragma once

#include <array>
#include <cstdint>

namespace platform::picture {

struct PictureControls {
  int brightness = 0;  // adds up to +-128 levels
  int contrast = 0;    // scales around mid-grey: -100 flat grey, 100 twice as steep
  int saturation = 0;  // scales away from the colour's grey: -100 grey, 100 twice as colourful
  bool operator==(const PictureControls&) const = default;
  bool Neutral() const { return *this == PictureControls{}; }
};

using Rgb = std::array<std::uint8_t, 3>;

// The colour after saturation, then contrast, then brightness, each rounded half away from
// zero and clamped to 0..255. The grey of a colour is (54 R + 183 G + 19 B + 128) / 256
// (BT.709's weights in 256ths).
Rgb Adjust(Rgb colour, const PictureControls& controls);

}  // namespace platform::picture
