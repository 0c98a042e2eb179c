// The scene palette: a fire ramp from black through red and yellow to white, then a grey ramp,
// loaded at full level before the scene and scaled down in every frame of the closing fade.
#pragma once

#include <array>

#include "runtime/numeric.h"
#include "runtime/screen.h"

namespace intro {

using runtime::Single;

// The unscaled red, green and blue (0..63) of palette index i.
std::array<int, 3> RampColour(int i);
// Writes entries 0 to 255 in order, each non-zero component multiplied by level and rounded
// to nearest with ties to even.
void LoadRampPalette(runtime::Screen& screen, const Single& level);

}  // namespace intro
