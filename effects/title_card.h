// The title card: a white screen with five coloured rings in two staggered rows and a note in
// the top row, drawn once in the default palette before the scene.
#pragma once

#include <array>
#include <string_view>

#include "runtime/numeric.h"
#include "runtime/pc.h"

namespace effects {

using runtime::Single;

struct Ring {
  Single x = 0;  // centre, pixels to the right
  Single y = 0;  // centre, pixels down
};
// Slots 1..5; slot 0 exists and is never used.
using Rings = std::array<Ring, 6>;

// The note the card writes at row 1, column 1.
inline constexpr std::string_view kNote = "Note: This intro is written in BASIC";

// Fills the ring centres: x = 50 i + 10, y = 70 for odd i and 130 for even i.
void InitRings(Rings& rings);
// Flood-fills the screen white, draws rings 1 to 5 and writes the note at row 1, column 1.
void DrawTitleCard(runtime::Pc& pc, const Rings& rings, const Single& outerRadius, const Single& innerRadius);
// Draws ring i (1..5): the points with innerRadius^2 <= d^2 < outerRadius^2 as computed by
// PowerReal (asked of the run's memo), in the ring's colour.
void DrawRing(runtime::Screen& screen, runtime::PowerMemo& powers, const Single& i, const Rings& rings,
              const Single& outerRadius, const Single& innerRadius);

}  // namespace effects
