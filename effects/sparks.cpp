// The spark fountains: a fixed table of sparks that every frame are erased (drawn
// again with colour factor 0 from their unchanged records), moved and drawn, straight into
// video memory. Every scan reads sparkCount once, when it starts, and counts with a single;
// every step of a spark's motion is stored as a single before the next one starts.
#include "effects/sparks.h"

#include "runtime/run_error.h"

namespace effects {

using runtime::Extended;

namespace {

// The table slot a single counter names, converted as every table index is (RoundToInt16).
// The table has slots 0..1000; a sparkCount beyond that is refused rather than overrun.
template <typename Table>
auto& Slot(Table& sparks, const Single& slot) {
  const std::int16_t index = runtime::RoundToInt16(slot);
  if (index < 0 || index >= kSparkSlots) runtime::RaiseRunError(runtime::kIllegalFunctionCall);
  return sparks[static_cast<std::size_t>(index)];
}

// The colour base of the plot, a double constant of the original; exact in extended.
constexpr double kColourBase = 192;

}  // namespace

void ClearSparks(Sparks& sparks, const Single& sparkCount) {
  const Single last = sparkCount;
  for (Single slot = 0; Extended(slot) <= Extended(last); slot = runtime::NextCount(slot)) {
    Slot(sparks, slot).radius = -1;
  }
}

void SpawnSpark(Sparks& sparks, const Single& sparkCount, const Single& x, const Single& y, const Single& vx,
                const Single& vy, const Single& heat) {
  const Single last = sparkCount;
  for (Single slot = 1; Extended(slot) <= Extended(last); slot = runtime::NextCount(slot)) {
    Spark& spark = Slot(sparks, slot);
    if (Extended(spark.radius) < 0) {
      spark.x = x;
      spark.y = y;
      spark.vx = vx;
      spark.vy = vy;
      spark.heat = heat;
      spark.radius = 2;
      return;  // the first free slot only
    }
  }
}

void MoveSparks(Sparks& sparks, const Single& sparkCount, const Single& gravity) {
  const Single last = sparkCount;
  for (Single slot = 1; Extended(slot) <= Extended(last); slot = runtime::NextCount(slot)) {
    Spark& s = Slot(sparks, slot);
    if (!(Extended(s.radius) > 0)) continue;
    // 1 to 3: move, then gravity.
    s.x = static_cast<Single>(Extended(s.x) + Extended(s.vx));
    s.y = static_cast<Single>(Extended(s.y) - Extended(s.vy));
    s.vy = static_cast<Single>(Extended(s.vy) - Extended(gravity));
    // 4: the bounce. It cannot tell the top from the bottom: both end on row 200.
    const bool belowBottom = Extended(s.y) > 200;
    const bool aboveTop = Extended(s.y) < 0;
    if (belowBottom | aboveTop) {
      s.y = 200;
      s.vy = static_cast<Single>(-Extended(s.vy) * 0.75);
    }
    // 5: out at a side frees the slot.
    const bool leftOut = Extended(s.x) < 0;
    const bool rightOut = Extended(s.x) > 319;
    if (leftOut | rightOut) s.radius = -1;
    // 6 and 7: cooling, also for a slot that step 5 has just freed.
    s.heat = static_cast<Single>(Extended(s.heat) - 10);
    if (Extended(s.heat) <= 0) s.radius = -1;
  }
}

void PlotSparks(runtime::Pc& pc, const Sparks& sparks, const Single& sparkCount, const Single& factor) {
  const Single last = sparkCount;
  for (Single slot = 1; Extended(slot) <= Extended(last); slot = runtime::NextCount(slot)) {
    const Spark& s = Slot(sparks, slot);
    if (!(Extended(s.radius) > 0)) continue;
    const Single px = s.x;
    const Single py = s.y;
    const Single r = s.radius;
    const Extended rr = Extended(r) * Extended(r);
    // Both loops fix their bounds, as singles, once when they start; the counters are singles,
    // so the sample points keep the fraction of the spark's position.
    const Single xFirst = static_cast<Single>(Extended(px) - Extended(r));
    const Single xLast = static_cast<Single>(Extended(px) + Extended(r));
    for (Single X = xFirst; Extended(X) <= Extended(xLast); X = runtime::NextCount(X)) {
      const Single yFirst = static_cast<Single>(Extended(py) - Extended(r));
      const Single yLast = static_cast<Single>(Extended(py) + Extended(r));
      for (Single Y = yFirst; Extended(Y) <= Extended(yLast); Y = runtime::NextCount(Y)) {
        const Single dx = static_cast<Single>(Extended(X) - Extended(px));
        const Single dy = static_cast<Single>(Extended(Y) - Extended(py));
        const Single d2 = static_cast<Single>(Extended(dx) * Extended(dx) + Extended(dy) * Extended(dy));
        // The five strict tests, all evaluated.
        const bool inside = (Extended(d2) < rr) & (Extended(X) > 0) & (Extended(X) < 320) & (Extended(Y) > 0) &
                            (Extended(Y) < 200);
        if (!inside) continue;
        const Single a = static_cast<Single>((rr - Extended(d2)) / rr);
        const Single intensity = static_cast<Single>(Extended(s.heat) * Extended(a) * Extended(a));
        if (!(Extended(intensity) > 4)) continue;
        const std::int32_t n = runtime::RoundToInt32(intensity);  // halves to even
        const std::int32_t q = runtime::QuotientInt32(n, 4);
        const Extended colour = (runtime::TruncateReal(Extended(q)) + Extended(kColourBase)) * Extended(factor);
        // The whole offset is converted once, by the store: the row is Y truncated, the
        // column X rounded to nearest (ties to even). Never rounded to a single first.
        const Extended offset = 320 * runtime::TruncateReal(Extended(Y)) + Extended(X);
        pc.screen.StoreByte(offset, colour);
      }
    }
  }
}

void UpdateFountains(runtime::Pc& pc, Sparks& sparks, const Single& sparkCount, const Single& gravity) {
  // Each argument is stored in a single before its call; the four draws come in the order
  // left vx, left vy, right vx, right vy.
  const Single heat = 255;
  const Single leftX = 80;
  const Single rightX = 240;
  const Single bottom = 199;

  const Single r1 = pc.random.NextRandom();
  const Single leftVx = static_cast<Single>(-Extended(r1) * 3);
  const Single r2 = pc.random.NextRandom();
  const Single leftVy = static_cast<Single>(Extended(r2) + 7);
  SpawnSpark(sparks, sparkCount, leftX, bottom, leftVx, leftVy, heat);

  const Single r3 = pc.random.NextRandom();
  const Single rightVx = static_cast<Single>(Extended(r3) * 3);
  const Single r4 = pc.random.NextRandom();
  const Single rightVy = static_cast<Single>(Extended(r4) + 7);
  SpawnSpark(sparks, sparkCount, rightX, bottom, rightVx, rightVy, heat);

  const Single erase = 0;
  const Single draw = 1;
  PlotSparks(pc, sparks, sparkCount, erase);
  MoveSparks(sparks, sparkCount, gravity);
  PlotSparks(pc, sparks, sparkCount, draw);
}

}  // namespace effects
