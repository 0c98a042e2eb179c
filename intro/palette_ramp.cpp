// The scene palette: four bands of 64 entries, black to red, red to yellow, yellow
// to white, then a grey ramp. The closing fade scales every non-zero component by the level in
// extended precision; the palette write rounds it with RoundToInt16, halves to even.
#include "intro/palette_ramp.h"

namespace intro {

using runtime::Extended;

std::array<int, 3> RampColour(int i) {
  if (i < 64) return {i, 0, 0};
  if (i < 128) return {63, i - 64, 0};
  if (i < 192) return {63, 63, i - 128};
  return {i - 192, i - 192, i - 192};
}

void LoadRampPalette(runtime::Screen& screen, const Single& level) {
  // Scales one component; a component that is 0 in the table is written as 0.
  const auto scaled = [&level](int component) -> Extended {
    if (component == 0) return 0;
    return component * level;  // exact: both operands fit in 64 bits
  };
  for (Single i = 0; i <= 255; i = runtime::NextCount(i)) {
    const std::array<int, 3> colour = RampColour(runtime::RoundToInt16(i));
    screen.WritePaletteEntry(i, scaled(colour[0]), scaled(colour[1]), scaled(colour[2]));
  }
}

}  // namespace intro
