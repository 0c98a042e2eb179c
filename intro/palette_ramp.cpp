// Placeholder until the palette ramp lands.
#include "intro/palette_ramp.h"

namespace intro {

std::array<int, 3> RampColour(int) { return {0, 0, 0}; }
void LoadRampPalette(runtime::Pc&, const Single&) {}

}  // namespace intro
