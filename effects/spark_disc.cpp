// The plot of one disc in single and double arithmetic. Each step below says why it gives the
// single the extended evaluation stores: a single operation on two singles, rounded once to
// extended (64 bits) and then to single, gives the correctly rounded single, as the hardware's
// single operation does (64 >= 2 x 24 + 2); products of two singles are exact in double; and
// where a double result only approximates the extended one, NarrowsLikeItsValue decides
// whether both round to the same single, and the step is evaluated in extended when not.
#include "effects/spark_disc.h"

namespace effects {
namespace {

using runtime::Extended;
using runtime::NarrowsLikeItsValue;

// The whole number nearest to x, ties to even, for |x| < 2^51: adding 2^52 leaves no bits
// below the units place, and the addition rounds to nearest, ties to even.
double NearestWhole(double x) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  return x >= 0 ? (x + kShift) - kShift : -((-x + kShift) - kShift);
}

bool Within(float x, float limit) { return x >= -limit && x <= limit; }  // false for NaN

}  // namespace

// The exact products, their sum rounded once. The double sum and the extended one are each
// within half a unit of their own last place of the exact sum, so within one unit of the
// double's.
float DiscDistance(float dx, float dy) {
  const double sum = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
  if (sum == 0 || NarrowsLikeItsValue(sum, 1)) return static_cast<float>(sum);
  const Single x = dx;
  const Single y = dy;
  return Single(x * x + y * y).Stored();
}

// Two extended roundings. In double the difference is within 2^-53 of the extended one,
// relative, and the quotient within 2^-53 more: with the extended errors, the quotient is
// within 2^-51.9 relative of the extended one, under 5 units of the double's last place.
float DiscShare(float r, float d2) {
  const double rr = static_cast<double>(r) * r;  // exact
  const double share = (rr - d2) / rr;
  if (NarrowsLikeItsValue(share, 8)) return static_cast<float>(share);
  const Single radius = r;
  const Single distance = d2;
  const Extended rrExtended = radius * radius;
  return Single((rrExtended - distance) / rrExtended).Stored();
}

// heat * a is exact (48 bits); the second product is rounded once, within one unit of the
// double's last place of the extended one.
float DiscGlow(float heat, float a) {
  const double glow = static_cast<double>(heat) * a * a;
  if (NarrowsLikeItsValue(glow, 2)) return static_cast<float>(glow);
  const Single h = heat;
  const Single s = a;
  return Single(h * s * s).Stored();
}

bool QuickDisc(const Spark& spark, const Single& factor, DiscPoints& out) {
  const float px = spark.x.Stored();
  const float py = spark.y.Stored();
  const float r = spark.radius.Stored();
  const float heat = spark.heat.Stored();
  const float f = factor.Stored();
  if (!(r > 0 && r <= 3) || !Within(px, 4096) || !Within(py, 4096) || !Within(heat, 0x1p20f) ||
      !Within(f, 0x1p20f)) {
    return false;
  }
  const double rr = static_cast<double>(r) * r;  // exact: 48 bits
  out.count = 0;

  // Bounds and counters: one operation on singles each, stored as a single.
  const float xFirst = px - r;
  const float xLast = px + r;
  const float yFirst = py - r;
  const float yLast = py + r;
  for (float X = xFirst; X <= xLast; X = X + 1) {
    if (!(X > 0 && X < 320)) continue;
    const float dx = X - px;
    for (float Y = yFirst; Y <= yLast; Y = Y + 1) {
      if (!(Y > 0 && Y < 200)) continue;
      const float dy = Y - py;
      const float d2 = DiscDistance(dx, dy);
      if (!(d2 < rr)) continue;
      const float intensity = DiscGlow(heat, DiscShare(r, d2));
      if (!(intensity > 4)) continue;

      // Below 2^20 the whole numbers are exact in double: n = intensity to the nearest, ties to
      // even, q = n / 4 truncated, and the colour (q + 192) * factor, exact (45 bits), rounded
      // as the store rounds it, with its range check left to the plot.
      const auto n = static_cast<std::int32_t>(NearestWhole(intensity));
      const std::int32_t q = n / 4;
      const double colour = NearestWhole((q + 192.0) * f);
      if (!(colour >= -32768 && colour <= 32767)) return false;

      // The offset 320 * trunc(Y) + X rounded to nearest, ties to even: Y lies in (0, 200), so
      // trunc(Y) is the integer part; from X >= 1/4 on the sum is exact in double (under 2^16
      // with bits down to 2^-25), and below 1/4 it rounds down to the row's start either way.
      const double offset = NearestWhole(320.0 * static_cast<int>(Y) + X);
      if (out.count == DiscPoints::kCapacity) return false;
      out.points[static_cast<std::size_t>(out.count++)] = {
          static_cast<std::uint16_t>(offset),
          static_cast<std::uint8_t>(static_cast<std::int16_t>(colour))};
    }
  }
  return true;
}

}  // namespace effects
