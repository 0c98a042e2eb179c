// The title card: the ring centres, the white ground, the five rings drawn point by point in
// the default palette's colours, and the note in the top text row.
#include "effects/title_card.h"

#include "runtime/text.h"

namespace effects {

namespace {

using runtime::Extended;
using runtime::NextCount;

// The ring of slot i, indexed as every table is (RoundToInt16).
template <typename Table>
auto& RingAt(Table& rings, const Single& i) {
  return rings[static_cast<std::size_t>(runtime::RoundToInt16(i))];
}

// Whether the point at (dx, dy) from a ring's centre belongs to it. Both powers are formed for
// every point and both tests made; through logarithms they come out just below 2500 and 1600,
// so the inner circle belongs to the ring and the outer one does not.
bool InRing(const Single& dx, const Single& dy, const Extended& outerSquared,
            const Extended& innerSquared) {
  const Single distanceSquared = dx * dx + dy * dy;
  const bool insideOuter = distanceSquared < outerSquared;
  const bool outsideInner = distanceSquared > innerSquared;
  return insideOuter & outsideInner;
}

// The colour of ring i.
Single RingColour(const Single& i) {
  Single colour = 0;
  if (i == 1) colour = 0;
  if (i == 2) colour = 4;
  if (i == 3) colour = 2;
  if (i == 4) colour = 1;
  if (i == 5) colour = 14;
  return colour;
}

// The white ground, rings 1 to 5 drawn by drawRing(i), and the note at row 1, column 1.
template <typename DrawRingAt>
void DrawTitleCardWith(runtime::Pc& pc, const DrawRingAt& drawRing) {
  pc.screen.FloodFill(160, 100, 15);
  const Single first = 1;
  const Single last = 5;
  for (Single i = first; i <= last; i = NextCount(i)) drawRing(i);
  runtime::SetTextCursor(pc, 1, 1);
  runtime::SetTextColour(pc, 15);
  runtime::WriteTextLine(pc, kNote);
  runtime::AnnounceText(pc, kNote);
}

// Ring i from the table, when the table is for these radii, the centre is a whole point and
// every offset of the ring's square is within the segment; false, with nothing drawn, when not.
bool DrawRingFromTable(runtime::Screen& screen, const Single& i, const Rings& rings,
                       const Single& outerRadius, const Single& innerRadius,
                       const RingTable& table) {
  if (!table.valid || !(outerRadius == table.outerRadius) || !(innerRadius == table.innerRadius))
    return false;
  const Ring& ring = RingAt(rings, i);
  const auto whole = [](const Single& v) {
    return runtime::FloorReal(v) == v && v >= -32768 && v <= 32767;
  };
  if (!whole(ring.x) || !whole(ring.y)) return false;
  const int radius = runtime::RoundToInt32(outerRadius);
  const int cx = runtime::RoundToInt32(ring.x);
  const int cy = runtime::RoundToInt32(ring.y);
  if ((cy - radius) * 320 + (cx - radius) < 0 || (cy + radius) * 320 + (cx + radius) > 65535)
    return false;
  const auto colour = static_cast<std::uint8_t>(runtime::RoundToInt16(RingColour(i)));
  for (int dx = -radius; dx <= radius; ++dx) {
    const auto& column = table.inRing[static_cast<std::size_t>(dx < 0 ? -dx : dx)];
    for (int dy = -radius; dy <= radius; ++dy) {
      if (column[static_cast<std::size_t>(dy < 0 ? -dy : dy)])
        screen.StoreAt(static_cast<std::uint16_t>((cy + dy) * 320 + cx + dx), colour);
    }
  }
  return true;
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

void DrawTitleCard(runtime::Pc& pc, const Rings& rings, const Single& outerRadius,
                   const Single& innerRadius) {
  DrawTitleCardWith(pc, [&](const Single& i) {
    DrawRing(pc.screen, pc.powers, i, rings, outerRadius, innerRadius);
  });
}

void BuildRingTable(RingTable& table, runtime::PowerMemo& powers, const Single& outerRadius,
                    const Single& innerRadius) {
  table = RingTable{};
  table.outerRadius = outerRadius;
  table.innerRadius = innerRadius;
  const bool whole = runtime::FloorReal(outerRadius) == outerRadius;
  if (!(whole && outerRadius >= 0 && outerRadius <= RingTable::kLargestRadius)) return;
  const Extended outerSquared = powers.PowerReal(outerRadius, 2);
  const Extended innerSquared = powers.PowerReal(innerRadius, 2);
  const int radius = runtime::RoundToInt32(outerRadius);
  for (int dx = 0; dx <= radius; ++dx) {
    for (int dy = 0; dy <= radius; ++dy) {
      table.inRing[static_cast<std::size_t>(dx)][static_cast<std::size_t>(dy)] =
          InRing(dx, dy, outerSquared, innerSquared);
    }
  }
  table.valid = true;
}

void DrawTitleCardFromTable(runtime::Pc& pc, const Rings& rings, const Single& outerRadius,
                            const Single& innerRadius, const RingTable& table) {
  DrawTitleCardWith(pc, [&](const Single& i) {
    if (!DrawRingFromTable(pc.screen, i, rings, outerRadius, innerRadius, table)) {
      DrawRing(pc.screen, pc.powers, i, rings, outerRadius, innerRadius);
    }
  });
}

void DrawRing(runtime::Screen& screen, runtime::PowerMemo& powers, const Single& i,
              const Rings& rings, const Single& outerRadius, const Single& innerRadius) {
  const Ring& ring = RingAt(rings, i);
  const Single cx = ring.x;
  const Single cy = ring.y;
  const Single colour = RingColour(i);

  const Single xFirst = cx - outerRadius;
  const Single xLast = cx + outerRadius;
  for (Single x = xFirst; x <= xLast; x = NextCount(x)) {
    const Single yFirst = cy - outerRadius;
    const Single yLast = cy + outerRadius;
    for (Single y = yFirst; y <= yLast; y = NextCount(y)) {
      const Single dx = x - cx;
      const Single dy = y - cy;
      const Extended outerSquared = powers.PowerReal(outerRadius, 2);
      const Extended innerSquared = powers.PowerReal(innerRadius, 2);
      if (InRing(dx, dy, outerSquared, innerSquared)) screen.StoreByte(y * 320 + x, colour);
    }
  }
}

}  // namespace effects
