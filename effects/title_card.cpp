// The title card: the ring centres, the white ground, the five rings drawn point by point in
// the default palette's colours, and the note in the top text row.
#include "effects/title_card.h"

#include "runtime/text.h"

namespace effects {

namespace {

using runtime::NextCount;

// The ring of slot i, indexed as every table is (RoundToInt16).
template <typename Table>
auto& RingAt(Table& rings, const Single& i) {
  return rings[static_cast<std::size_t>(runtime::RoundToInt16(i))];
}

}  // namespace

void InitRings(Rings& rings) {
  const Single first = 1;
  const Single last = 5;
  for (Single i = first; i <= last; i = NextCount(i)) {
    Ring& ring = RingAt(rings, i);
    ring.x = i * 50 + 10;
    if (runtime::RemainderInt32(runtime::RoundToInt32(i), 2) == 1) {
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
  for (Single i = first; i <= last; i = NextCount(i)) {
    DrawRing(pc.screen, pc.powers, i, rings, outerRadius, innerRadius);
  }
  runtime::SetTextCursor(pc, 1, 1);
  runtime::SetTextColour(pc, 15);
  runtime::WriteTextLine(pc, kNote);
}

void DrawRing(runtime::Screen& screen, runtime::PowerMemo& powers, const Single& i, const Rings& rings,
              const Single& outerRadius, const Single& innerRadius) {
  const Ring& ring = RingAt(rings, i);
  const Single cx = ring.x;
  const Single cy = ring.y;
  Single colour = 0;

  const Single xFirst = cx - outerRadius;
  const Single xLast = cx + outerRadius;
  for (Single x = xFirst; x <= xLast; x = NextCount(x)) {
    const Single yFirst = cy - outerRadius;
    const Single yLast = cy + outerRadius;
    for (Single y = yFirst; y <= yLast; y = NextCount(y)) {
      const Single dx = x - cx;
      const Single dy = y - cy;
      const Single distanceSquared = dx * dx + dy * dy;
      // Both powers are formed for every point and both tests made; through logarithms they
      // come out just below 2500 and 1600, so the inner circle belongs to the ring and the
      // outer one does not.
      const bool insideOuter = distanceSquared < powers.PowerReal(outerRadius, 2);
      const bool outsideInner = distanceSquared > powers.PowerReal(innerRadius, 2);
      if (insideOuter & outsideInner) {
        if (i == 1) colour = 0;
        if (i == 2) colour = 4;
        if (i == 3) colour = 2;
        if (i == 4) colour = 1;
        if (i == 5) colour = 14;
        screen.StoreByte(y * 320 + x, colour);
      }
    }
  }
}

}  // namespace effects
