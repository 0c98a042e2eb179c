// The two spark fountains: a table of sparks that are erased, moved and redrawn every frame,
// straight into video memory. A spark is erased by plotting it again with colour factor 0.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/numeric.h"
#include "runtime/random_source.h"
#include "runtime/screen.h"

namespace effects {

using runtime::Single;

struct Spark {
  Single x = 0;       // column, not rounded
  Single y = 0;       // row, not rounded
  Single vx = 0;      // added to x each frame
  Single vy = 0;      // subtracted from y each frame (positive is up)
  Single radius = 0;  // > 0 live, < 0 free
  Single heat = 0;    // brightness, 255 at birth, 10 less each frame
};
// Slots 0..1000; the operations scan slots 1..sparkCount (ClearSparks 0..sparkCount). A slot
// number beyond the table is "Illegal function call"; the intro's 300 never gets there.
inline constexpr int kSparkSlots = 1001;
using Sparks = std::array<Spark, kSparkSlots>;

// Marks slots 0..sparkCount free (radius -1).
void ClearSparks(Sparks& sparks, const Single& sparkCount);
// Puts a spark of radius 2 in the lowest free slot 1..sparkCount; nothing when all are live.
void SpawnSpark(Sparks& sparks, const Single& sparkCount, const Single& x, const Single& y,
                const Single& vx, const Single& vy, const Single& heat);
// Advances every live spark by one frame: move, gravity, bounce, side test, cooling.
void MoveSparks(Sparks& sparks, const Single& sparkCount, const Single& gravity);
// Draws every live spark's disc with each colour multiplied by factor (0 erases).
void PlotSparks(runtime::Screen& screen, const Sparks& sparks, const Single& sparkCount,
                const Single& factor);
// The frame's spark sequence: spawn left (80, 199) and right (240, 199), erase, move, draw.
void UpdateFountains(runtime::Screen& screen, runtime::RandomSource& random, Sparks& sparks,
                     const Single& sparkCount, const Single& gravity);

// The pixels each slot's disc covered when it was last drawn, with the record it was drawn
// from. The pixels a disc is stored in depend only on the spark's position, radius and heat,
// never on the colour factor, so erasing a spark whose record is unchanged since it was drawn
// stores 0 in exactly these pixels; nothing needs computing again.
struct SparkTrace {
  static constexpr int kCapacity = 25;  // a disc of radius 2 has at most 5 x 5 sample points
  Spark drawnFrom{};
  bool valid = false;  // false: never drawn, or its disc did not fit the offsets
  std::uint8_t count = 0;
  std::array<std::uint16_t, kCapacity> offsets{};
};
using SparkTraces = std::array<SparkTrace, kSparkSlots>;

// UpdateFountains with the erase taken from the traces of the last draw where a slot's record
// has not changed since, and the draw recording new traces: the same stores, in effect, as
// UpdateFountains. The traces belong to the run (zero-initialised before its first frame).
void UpdateFountainsTraced(runtime::Screen& screen, runtime::RandomSource& random, Sparks& sparks,
                           const Single& sparkCount, const Single& gravity, SparkTraces& traces);

}  // namespace effects
