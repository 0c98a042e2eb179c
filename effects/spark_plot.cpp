// The extended plot of one spark's disc: every sample point of the square around the spark
// tested against the disc and the screen, its colour computed from the heat and the distance,
// and the byte stored, in the program's own arithmetic.
#include "effects/spark_plot.h"

#include "runtime/numeric.h"

namespace effects {

using runtime::Extended;
using runtime::NextCount;

namespace {

// The colour base of the plot, a double constant of the original; exact in extended.
constexpr int kColourBase = 192;
// The disc of one live spark with each colour multiplied by factor; store(offset, colour) is
// called for every sample point that is drawn, in order.
template <typename Store>
void PlotDiscWith(const Spark& s, const Single& factor, const Store& store) {
  const Single px = s.x;
  const Single py = s.y;
  const Single r = s.radius;
  const Extended rr = r * r;
  // Both loops fix their bounds, as singles, once when they start; the counters are singles,
  // so the sample points keep the fraction of the spark's position.
  const Single xFirst = px - r;
  const Single xLast = px + r;
  for (Single X = xFirst; X <= xLast; X = NextCount(X)) {
    const Single yFirst = py - r;
    const Single yLast = py + r;
    for (Single Y = yFirst; Y <= yLast; Y = NextCount(Y)) {
      const Single dx = X - px;
      const Single dy = Y - py;
      const Single d2 = dx * dx + dy * dy;
      // The five strict tests, all evaluated.
      const bool inDisc = d2 < rr;
      const bool rightOfLeft = X > 0;
      const bool leftOfRight = X < 320;
      const bool belowTop = Y > 0;
      const bool aboveBottom = Y < 200;
      if (!(inDisc & rightOfLeft & leftOfRight & belowTop & aboveBottom)) continue;
      const Single a = (rr - d2) / rr;
      const Single intensity = s.heat * a * a;
      if (!(intensity > 4)) continue;
      const std::int32_t n = runtime::RoundToInt32(intensity);  // halves to even
      const std::int32_t q = runtime::QuotientInt32(n, 4);
      const Extended colour = (runtime::TruncateReal(q) + kColourBase) * factor;
      // The whole offset is converted once, by the store: the row is Y truncated, the
      // column X rounded to nearest (ties to even). Never rounded to a single first.
      store(320 * runtime::TruncateReal(Y) + X, colour);
    }
  }
}

}  // namespace

void PlotDisc(runtime::Screen& screen, const Spark& s, const Single& factor) {
  PlotDiscWith(s, factor, [&screen](const Extended& offset, const Extended& colour) {
    screen.StoreByte(offset, colour);
  });
}

void PlotDiscTraced(runtime::Screen& screen, const Spark& s, const Single& factor,
                    SparkTrace& trace) {
  PlotDiscWith(s, factor, [&](const Extended& offset, const Extended& colour) {
    const std::uint16_t at = runtime::ToByteOffset(offset);
    screen.StoreAt(at, static_cast<std::uint8_t>(runtime::RoundToInt16(colour)));
    if (trace.count < SparkTrace::kCapacity) {
      trace.offsets[trace.count++] = at;
    } else {
      trace.valid = false;  // a disc larger than the intro's; its erase is computed
    }
  });
}

}  // namespace effects
