// The title card: the ring centres, the white ground, the five rings drawn point by point in
// the default palette's colours, and the note in the top text row.
#include "effects/title_card.h"

#include <string_view>

#include "runtime/text.h"

namespace effects {

namespace {

using runtime::Extended;

constexpr std::string_view kNote = "Note: This intro is written in BASIC";

}  // namespace

void InitRings(Rings& rings) {
  const Single first = 1;
  const Single last = 5;
  for (Single i = first; Extended(i) <= Extended(last); i = runtime::NextCount(i)) {
    Ring& ring = rings[runtime::RoundToInt16(Extended(i))];
    ring.x = static_cast<Single>(Extended(i) * 50 + 10);
    if (runtime::RemainderInt32(runtime::RoundToInt32(Extended(i)), 2) == 1) {
      ring.y = 70;
    } else {
      ring.y = 130;
    }
  }
}

void DrawTitleCard(runtime::Pc& pc, const Rings& rings, const Single& outerRadius, const Single& innerRadius) {
  pc.screen.FloodFill(160, 100, 15);
  const Single first = 1;
  const Single last = 5;
  for (Single i = first; Extended(i) <= Extended(last); i = runtime::NextCount(i)) {
    DrawRing(pc, i, rings, outerRadius, innerRadius);
  }
  runtime::SetTextCursor(pc, 1, 1);
  runtime::SetTextColour(pc, 15);
  runtime::WriteTextLine(pc, kNote);
}

void DrawRing(runtime::Pc& pc, const Single& i, const Rings& rings, const Single& outerRadius,
              const Single& innerRadius) {
  const Ring& ring = rings[runtime::RoundToInt16(Extended(i))];
  const Single cx = ring.x;
  const Single cy = ring.y;
  Single colour = 0;

  const Single xFirst = static_cast<Single>(Extended(cx) - Extended(outerRadius));
  const Single xLast = static_cast<Single>(Extended(cx) + Extended(outerRadius));
  for (Single x = xFirst; Extended(x) <= Extended(xLast); x = runtime::NextCount(x)) {
    const Single yFirst = static_cast<Single>(Extended(cy) - Extended(outerRadius));
    const Single yLast = static_cast<Single>(Extended(cy) + Extended(outerRadius));
    for (Single y = yFirst; Extended(y) <= Extended(yLast); y = runtime::NextCount(y)) {
      const Single dx = static_cast<Single>(Extended(x) - Extended(cx));
      const Single dy = static_cast<Single>(Extended(y) - Extended(cy));
      const Single distanceSquared = static_cast<Single>(Extended(dx) * Extended(dx) + Extended(dy) * Extended(dy));
      // Both powers are formed for every point and both tests made; through logarithms they
      // come out just below 2500 and 1600, so the inner circle belongs to the ring and the
      // outer one does not.
      const bool insideOuter = Extended(distanceSquared) < pc.powers.PowerReal(Extended(outerRadius), 2);
      const bool outsideInner = Extended(distanceSquared) > pc.powers.PowerReal(Extended(innerRadius), 2);
      if (insideOuter & outsideInner) {
        if (Extended(i) == 1) colour = 0;
        if (Extended(i) == 2) colour = 4;
        if (Extended(i) == 3) colour = 2;
        if (Extended(i) == 4) colour = 1;
        if (Extended(i) == 5) colour = 14;
        pc.screen.StoreByte(Extended(y) * 320 + Extended(x), Extended(colour));
      }
    }
  }
}

}  // namespace effects
