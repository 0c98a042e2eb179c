// The knobs in integer arithmetic: each step a product over 100 rounded half away from zero.
#include "platform/picture/picture_controls.h"

#include <algorithm>

namespace platform::picture {
namespace {

// value * (100 + amount) / 100, rounded half away from zero.
int Scaled(int value, int amount) {
  const int product = value * (100 + amount);
  return product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100);
}

int Clamped(int value) { return std::clamp(value, 0, 255); }

}  // namespace

Rgb Adjust(Rgb colour, const PictureControls& controls) {
  if (controls.Neutral()) return colour;
  int channel[3] = {colour[0], colour[1], colour[2]};
  if (controls.saturation != 0) {
    const int grey = (54 * channel[0] + 183 * channel[1] + 19 * channel[2] + 128) >> 8;
    for (int& c : channel) c = Clamped(grey + Scaled(c - grey, controls.saturation));
  }
  for (int& c : channel) {
    if (controls.contrast != 0) c = Clamped(128 + Scaled(c - 128, controls.contrast));
    // 100 is 128 levels: brightness * 128 / 100 rounded half away from zero.
    const int lift = controls.brightness >= 0 ? (controls.brightness * 128 + 50) / 100
                                              : -((-controls.brightness * 128 + 50) / 100);
    c = Clamped(c + lift);
  }
  return {static_cast<std::uint8_t>(channel[0]), static_cast<std::uint8_t>(channel[1]),
          static_cast<std::uint8_t>(channel[2])};
}

}  // namespace platform::picture
