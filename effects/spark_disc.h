// A spark's disc computed in the hardware's own single and double arithmetic: the same sample
// points and colours as the extended evaluation of the plot, which it falls back on wherever
// a rounding of its own might differ. The fast path of the fountains draws with it.
#pragma once

#include <array>
#include <cstdint>

#include "effects/sparks.h"
#include "runtime/numeric.h"

namespace effects {

// The stores of one disc, in the order the plot makes them: a byte offset into the segment
// and the byte stored there.
struct DiscPoints {
  // A disc of radius 3 or less spans at most 8 sample columns and 8 rows.
  static constexpr int kCapacity = 64;
  struct Point {
    std::uint16_t offset;
    std::uint8_t colour;
  };
  int count = 0;
  std::array<Point, kCapacity> points;
};

// The plot's three roundings of a sample, each the single its extended expression stores:
// dx*dx + dy*dy; (r*r - d2) / (r*r); heat * a * a.
float DiscDistance(float dx, float dy);
float DiscShare(float r, float d2);
float DiscGlow(float heat, float a);

// The stores the plot of this live spark makes with colour factor `factor`, into `out`. False
// (and `out` unspecified) for a disc it does not serve: a radius above 3, a position more than
// 4096 away from the screen's corner, a heat or factor beyond 2^20 in magnitude, anything not
// finite, and a colour that the plot would refuse ("Overflow"): those the plot itself draws.
bool QuickDisc(const Spark& spark, const Single& factor, DiscPoints& out);

}  // namespace effects
