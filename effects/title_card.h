// The title card: a white screen with five coloured rings in two staggered rows and a note in
// the top row, drawn once in the default palette before the scene.
#pragma once

#include <array>
#include <cstdint>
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
void DrawTitleCard(runtime::Pc& pc, const Rings& rings, const Single& outerRadius,
                   const Single& innerRadius);
// Draws ring i (1..5): the points with innerRadius^2 <= d^2 < outerRadius^2 as computed by
// PowerReal (asked of the run's memo), in the ring's colour.
void DrawRing(runtime::Screen& screen, runtime::PowerMemo& powers, const Single& i,
              const Rings& rings, const Single& outerRadius, const Single& innerRadius);

// Which points of a ring belong to it, by their distance from its centre: for whole |dx| and
// |dy| up to the outer radius, the two tests of DrawRing as it makes them for whole-numbered
// points. Filled once per run by BuildRingTable, from the arithmetic of DrawRing and the run's
// powers, for the radii the rings are drawn with.
struct RingTable {
  static constexpr int kLargestRadius = 50;
  bool valid = false;  // false: radii that are not whole, or beyond the largest radius
  Single outerRadius = 0;
  Single innerRadius = 0;
  std::array<std::array<bool, kLargestRadius + 1>, kLargestRadius + 1> inRing{};  // [|dx|][|dy|]
};
void BuildRingTable(RingTable& table, runtime::PowerMemo& powers, const Single& outerRadius,
                    const Single& innerRadius);
// DrawTitleCard with each ring from the table where its centre is a whole point and the ring
// lies within the video segment; any other ring is drawn by DrawRing. The same bytes.
void DrawTitleCardFromTable(runtime::Pc& pc, const Rings& rings, const Single& outerRadius,
                            const Single& innerRadius, const RingTable& table);

}  // namespace effects
