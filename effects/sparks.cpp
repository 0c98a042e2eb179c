// The spark fountains: a fixed table of sparks that every frame are erased (drawn
// again with colour factor 0 from their unchanged records), moved and drawn, straight into
// video memory. Every scan reads sparkCount once, when it starts, and counts with a single;
// every step of a spark's motion is stored as a single before the next one starts.
#include "effects/sparks.h"

#include <optional>
#include <span>

#include "effects/spark_disc.h"
#include "effects/spark_plot.h"
#include "runtime/numeric_shortcuts.h"
#include "runtime/run_error.h"

namespace effects {

using runtime::NextCount;

namespace {

// The table index a single counter names, converted as every table index is (RoundToInt16;
// the single is exact in double, where the shortcut rounds it the same way). The table has
// slots 0..1000; a sparkCount beyond that is refused rather than overrun.
std::size_t SlotIndex(const Single& slot) {
  const std::optional<std::int16_t> quick = runtime::shortcut::NearestInt16(slot.Stored());
  const std::int16_t index = quick ? *quick : runtime::RoundToInt16(slot);
  if (index < 0 || index >= kSparkSlots) runtime::RaiseRunError(runtime::kIllegalFunctionCall);
  return static_cast<std::size_t>(index);
}

template <typename Table>
auto& Slot(Table& sparks, const Single& slot) {
  return sparks[SlotIndex(slot)];
}

// What a bounce keeps of the vertical speed.
constexpr Single kBounce = 0.75f;

// The four draws and two spawns at the start of a frame: left vx, left vy, right vx, right vy,
// each argument stored in a single before its call.
void SpawnFountainSparks(runtime::RandomSource& random, Sparks& sparks, const Single& sparkCount) {
  const Single heat = 255;
  const Single leftX = 80;
  const Single rightX = 240;
  const Single bottom = 199;

  const Single r1 = random.NextRandom();
  const Single leftVx = -r1 * 3;
  const Single r2 = random.NextRandom();
  const Single leftVy = r2 + 7;
  SpawnSpark(sparks, sparkCount, leftX, bottom, leftVx, leftVy, heat);

  const Single r3 = random.NextRandom();
  const Single rightVx = r3 * 3;
  const Single r4 = random.NextRandom();
  const Single rightVy = r4 + 7;
  SpawnSpark(sparks, sparkCount, rightX, bottom, rightVx, rightVy, heat);
}

// Calls visit(spark, slot) for every live spark of slots 1..sparkCount in order; the bound is
// read once, when the scan starts, and the counter is a single.
template <typename Visit>
void ForEachLiveSpark(const Sparks& sparks, const Single& sparkCount, const Visit& visit) {
  const Single last = sparkCount;
  for (Single slot = 1; slot <= last; slot = NextCount(slot)) {
    const std::size_t index = SlotIndex(slot);
    const Spark& s = sparks[index];
    if (!(s.radius > 0)) continue;
    visit(s, index);
  }
}

// Whether two records give the same disc: position, radius and heat.
bool SameRecord(const Spark& a, const Spark& b) {
  return a.x == b.x && a.y == b.y && a.radius == b.radius && a.heat == b.heat;
}

// The stores of a disc the quick plot has computed, in order.
void StoreDisc(runtime::Screen& screen, const DiscPoints& disc) {
  for (int i = 0; i < disc.count; ++i) {
    const DiscPoints::Point& point = disc.points[static_cast<std::size_t>(i)];
    screen.StoreAt(point.offset, point.colour);
  }
}

}  // namespace

void ClearSparks(Sparks& sparks, const Single& sparkCount) {
  const Single last = sparkCount;
  for (Single slot = 0; slot <= last; slot = NextCount(slot)) Slot(sparks, slot).radius = -1;
}

void SpawnSpark(Sparks& sparks, const Single& sparkCount, const Single& x, const Single& y,
                const Single& vx, const Single& vy, const Single& heat) {
  const Single last = sparkCount;
  for (Single slot = 1; slot <= last; slot = NextCount(slot)) {
    Spark& spark = Slot(sparks, slot);
    if (spark.radius < 0) {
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
  for (Single slot = 1; slot <= last; slot = NextCount(slot)) {
    Spark& s = Slot(sparks, slot);
    if (!(s.radius > 0)) continue;
    // 1 to 3: move, then gravity.
    s.x = s.x + s.vx;
    s.y = s.y - s.vy;
    s.vy = s.vy - gravity;
    // 4: the bounce. It cannot tell the top from the bottom: both end on row 200.
    const bool belowBottom = s.y > 200;
    const bool aboveTop = s.y < 0;
    if (belowBottom | aboveTop) {
      s.y = 200;
      s.vy = -s.vy * kBounce;
    }
    // 5: out at a side frees the slot.
    const bool leftOut = s.x < 0;
    const bool rightOut = s.x > 319;
    if (leftOut | rightOut) s.radius = -1;
    // 6 and 7: cooling, also for a slot that step 5 has just freed.
    s.heat = s.heat - 10;
    if (s.heat <= 0) s.radius = -1;
  }
}

void PlotSparks(runtime::Screen& screen, const Sparks& sparks, const Single& sparkCount,
                const Single& factor) {
  ForEachLiveSpark(sparks, sparkCount,
                   [&](const Spark& s, std::size_t) { PlotDisc(screen, s, factor); });
}

void UpdateFountains(runtime::Screen& screen, runtime::RandomSource& random, Sparks& sparks,
                     const Single& sparkCount, const Single& gravity) {
  SpawnFountainSparks(random, sparks, sparkCount);
  const Single erase = 0;
  const Single draw = 1;
  PlotSparks(screen, sparks, sparkCount, erase);
  MoveSparks(sparks, sparkCount, gravity);
  PlotSparks(screen, sparks, sparkCount, draw);
}

void UpdateFountainsTraced(runtime::Screen& screen, runtime::RandomSource& random, Sparks& sparks,
                           const Single& sparkCount, const Single& gravity, SparkTraces& traces) {
  SpawnFountainSparks(random, sparks, sparkCount);

  DiscPoints disc;
  // The erase: a slot's trace serves when the slot still holds the record it was drawn from
  // (a slot freed and filled again by a spawn holds another one).
  const Single erase = 0;
  ForEachLiveSpark(sparks, sparkCount, [&](const Spark& s, std::size_t slot) {
    SparkTrace& trace = traces[slot];
    if (trace.valid && SameRecord(trace.drawnFrom, s)) {
      screen.StoreAtEach(std::span(trace.offsets.data(), trace.count), 0);
    } else if (QuickDisc(s, erase, disc)) {
      StoreDisc(screen, disc);
    } else {
      PlotDisc(screen, s, erase);
    }
    trace.valid = false;
  });

  MoveSparks(sparks, sparkCount, gravity);

  // The draw, keeping each slot's trace.
  const Single draw = 1;
  ForEachLiveSpark(sparks, sparkCount, [&](const Spark& s, std::size_t slot) {
    SparkTrace& trace = traces[slot];
    trace.drawnFrom = s;
    trace.valid = true;
    trace.count = 0;
    if (QuickDisc(s, draw, disc)) {
      StoreDisc(screen, disc);
      if (disc.count <= SparkTrace::kCapacity) {
        trace.count = static_cast<std::uint8_t>(disc.count);
        for (int i = 0; i < disc.count; ++i) {
          trace.offsets[static_cast<std::size_t>(i)] =
              disc.points[static_cast<std::size_t>(i)].offset;
        }
      } else {
        trace.valid = false;  // a disc larger than the intro's; its erase is computed
      }
      return;
    }
    PlotDiscTraced(screen, s, draw, trace);
  });
}

}  // namespace effects
