// The plot of one disc in single and double arithmetic. Each step below says why it gives the
// single the extended evaluation stores: a single operation on two singles, rounded once to
// extended (64 bits) and then to single, gives the correctly rounded single, as the hardware's
// single operation does (64 >= 2 x 24 + 2); products of two singles are exact in double; and
// where a double result only approximates the extended one, the number model's shortcut
// (runtime/numeric_shortcuts.h) decides whether both round to the same single, and the step
// is evaluated in extended when not. Every conversion and rounding is the number model's.
#include "effects/spark_disc.h"

#include "runtime/numeric_shortcuts.h"

namespace effects {
namespace {

using runtime::Extended;
using runtime::shortcut::ExactProduct;
using runtime::shortcut::Narrowed;

bool Within(float x, float limit) { return x >= -limit && x <= limit; }  // false for NaN

}  // namespace

// The exact products, their sum rounded once. The double sum and the extended one are each
// within half a unit of their own last place of the exact sum, so within one unit of the
// double's.
float DiscDistance(float dx, float dy) {
  const double sum = ExactProduct(dx, dx) + ExactProduct(dy, dy);
  if (sum == 0) return 0;
  if (const std::optional<float> narrowed = Narrowed(sum, 1)) return *narrowed;
  const Single x = dx;
  const Single y = dy;
  return Single(x * x + y * y).Stored();
}

// Two extended roundings. In double the difference is within 2^-53 of the extended one,
// relative, and the quotient within 2^-53 more: with the extended errors, the quotient is
// within 2^-51.9 relative of the extended one, under 5 units of the double's last place.
float DiscShare(float r, float d2) {
  const double rr = ExactProduct(r, r);
  const double share = (rr - d2) / rr;
  if (const std::optional<float> narrowed = Narrowed(share, 8)) return *narrowed;
  const Single radius = r;
  const Single distance = d2;
  const Extended rrExtended = radius * radius;
  return Single((rrExtended - distance) / rrExtended).Stored();
}

// heat * a is exact (48 bits); the second product is rounded once, within one unit of the
// double's last place of the extended one.
float DiscGlow(float heat, float a) {
  const double glow = ExactProduct(heat, a) * a;
  if (const std::optional<float> narrowed = Narrowed(glow, 2)) return *narrowed;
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
  const double rr = ExactProduct(r, r);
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
      const std::int32_t n = runtime::shortcut::NearestInt32(intensity);
      const std::int32_t q = n / 4;
      const std::optional<std::int16_t> colour = runtime::shortcut::NearestInt16((q + 192.0) * f);
      if (!colour) return false;

      // The offset 320 * trunc(Y) + X rounded to nearest, ties to even: Y lies in (0, 200), so
      // trunc(Y) is the integer part; from X >= 1/4 on the sum is exact in double (under 2^16
      // with bits down to 2^-25), and below 1/4 it rounds down to the row's start either way.
      const std::int32_t offset =
          runtime::shortcut::NearestInt32(320.0 * runtime::shortcut::TruncateToInt32(Y) + X);
      if (out.count == DiscPoints::kCapacity) return false;
      out.points[static_cast<std::size_t>(out.count++)] = {static_cast<std::uint16_t>(offset),
                                                           static_cast<std::uint8_t>(*colour)};
    }
  }
  return true;
}

}  // namespace effects
