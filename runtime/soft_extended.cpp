// The software extended type: unpacking into the 128-bit working form, the arithmetic, the
// conversions and the one rounding routine they all end in. Special operands follow the x87
// unit with every exception masked: an invalid operation gives the real indefinite, a NaN
// operand comes back quieted, a division by zero gives a signed infinity.
#include "runtime/soft_extended.h"

#include <bit>
#include <limits>
#include <optional>

#include "runtime/soft_extended_wide.h"

namespace runtime {
namespace soft_detail {
namespace {

// What a pattern is, as the unit classifies it. An "unsupported" pattern has a nonzero
// exponent and a clear integer bit (unnormals, pseudo-infinities, pseudo-NaNs): every
// arithmetic operation rejects it as invalid.
enum class Kind { kZero, kFinite, kInfinity, kQuietNan, kSignallingNan, kUnsupported };

Kind KindOf(SoftExtended a) {
  const int biased = a.BiasedExponent();
  const bool integerBit = (a.significand >> 63) != 0;
  if (biased == 0) return a.significand == 0 ? Kind::kZero : Kind::kFinite;
  if (!integerBit) return Kind::kUnsupported;
  if (biased != 0x7FFF) return Kind::kFinite;
  if ((a.significand << 1) == 0) return Kind::kInfinity;
  return (a.significand >> 62 & 1) != 0 ? Kind::kQuietNan : Kind::kSignallingNan;
}

bool IsNanKind(Kind k) { return k == Kind::kQuietNan || k == Kind::kSignallingNan; }

// A denormal operand (including a pseudo-denormal) raises the denormal flag.
void NoteDenormal(SoftExtended a) {
  if (a.BiasedExponent() == 0 && a.significand != 0) Raise(kSoftDenormalOperand);
}

SoftExtended Quieted(SoftExtended a) {
  a.significand |= 0x4000000000000000u;
  return a;
}

SoftExtended Infinity(bool negative) {
  return SoftExtended::FromBits(negative ? 0xFFFF : 0x7FFF, 0x8000000000000000u);
}

SoftExtended Zero(bool negative) { return SoftExtended::FromBits(negative ? 0x8000 : 0, 0); }

// The result of an operation with a NaN or unsupported operand. Two NaNs give the one with the
// larger significand; either way the NaN comes back quiet, and a signalling one raises invalid.
SoftExtended PropagateNan(SoftExtended a, SoftExtended b) {
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    Raise(kSoftInvalid);
    return kSoftIndefinite;
  }
  if (ka == Kind::kSignallingNan || kb == Kind::kSignallingNan) Raise(kSoftInvalid);
  if (IsNanKind(ka) && IsNanKind(kb)) {
    if (a.significand != b.significand) return Quieted(a.significand > b.significand ? a : b);
    return Quieted(a.Negative() ? b : a);  // equal payloads: the positive one
  }
  return Quieted(IsNanKind(ka) ? a : b);
}

bool AnyNanOrUnsupported(SoftExtended a, SoftExtended b) {
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  return IsNanKind(ka) || IsNanKind(kb) || ka == Kind::kUnsupported || kb == Kind::kUnsupported;
}

SoftExtended Invalid() {
  Raise(kSoftInvalid);
  return kSoftIndefinite;
}

struct RoundedBits {
  U128 kept;  // significand >> dropped, plus one if it rounded up (may carry one bit higher)
  bool inexact;
};

RoundedBits RoundBits(U128 significand, int dropped, Rounding rounding, bool negative) {
  if (dropped <= 0) return {significand, false};
  const U128 kept = dropped >= 128 ? 0 : significand >> dropped;
  const U128 rest = dropped >= 128 ? significand : significand & ((U128{1} << dropped) - 1);
  const bool up = RoundsUp(rounding, negative, (kept & 1) != 0, rest, dropped);
  return {kept + (up ? 1 : 0), rest != 0};
}

// The significand bits of a format's largest finite value.
std::uint64_t LargestSignificand(Format format) {
  return format.precision == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << format.precision) - 1;
}

}  // namespace

Packed RoundAndPackAnyRange(Wide w, Format format, Rounding rounding) {
  const int bias = format.maxExponent;
  if (w.IsZero()) return Packed{w.negative, 0, 0};
  // Bits to drop: everything beyond the precision, and for a value below the normal range as
  // many more as its exponent lies below, since a denormal keeps the smallest exponent.
  const std::int64_t belowRange = std::int64_t{format.minExponent} - w.exponent;
  const int dropped = 128 - format.precision +
                      static_cast<int>(belowRange > 0 ? (belowRange > 80 ? 80 : belowRange) : 0);
  const RoundedBits r = RoundBits(w.significand, dropped, rounding, w.negative);
  if (r.inexact) {
    Raise(kSoftInexact);
    // Tiny is decided after rounding, as the x87 unit does: a value just below the normal
    // range that rounds up to the smallest normal is not tiny.
    bool tiny = belowRange > 0;
    if (belowRange == 1) {
      const RoundedBits unbounded =
          RoundBits(w.significand, 128 - format.precision, rounding, w.negative);
      tiny = unbounded.kept >> format.precision == 0;
    }
    if (tiny) Raise(kSoftUnderflow);
  }
  if (r.kept == 0) return Packed{w.negative, 0, 0};  // underflowed all the way to zero

  // The kept bits are the significand at the rounding position; a round-up may have carried
  // into one more bit.
  std::int32_t exponent = belowRange > 0 ? format.minExponent : w.exponent;
  std::uint64_t significand = static_cast<std::uint64_t>(r.kept);
  if (belowRange <= 0 && (r.kept >> format.precision) != 0) {
    significand = static_cast<std::uint64_t>(r.kept >> 1);  // 1.111.. rounded up to 10.000..
    exponent += 1;
  }
  if (exponent > format.maxExponent) {
    Raise(kSoftOverflow | kSoftInexact);
    // Rounding to nearest overflows to infinity; a direction toward zero stops at the largest
    // finite value.
    const bool toInfinity = rounding == Rounding::kNearestEven ||
                            (rounding == Rounding::kUp && !w.negative) ||
                            (rounding == Rounding::kDown && w.negative);
    if (toInfinity)
      return Packed{w.negative, 2 * bias + 1, format.precision == 64 ? 0x8000000000000000u : 0};
    return Packed{w.negative, 2 * bias, LargestSignificand(format)};
  }
  // A denormal whose leading bit reached the integer position has become the smallest normal.
  const bool normal = (significand >> (format.precision - 1)) != 0;
  return Packed{w.negative, normal ? exponent + bias : 0, significand};
}

}  // namespace soft_detail

using soft_detail::IsNanKind;
using soft_detail::Kind;
using soft_detail::Wide;

unsigned SoftFlags() { return soft_detail::flags; }
void ClearSoftFlags() { soft_detail::flags = 0; }

namespace {

using soft_detail::KindOf;
using soft_detail::Raise;
using soft_detail::RoundToExtended;
using soft_detail::U128;
using soft_detail::Unpack;

// -1, 0 or 1 as |a| is below, equal to or above |b|: zero, then the finite values by exponent
// and significand, then infinity.
int CompareMagnitudes(SoftExtended a, Kind ka, SoftExtended b, Kind kb) {
  const auto rank = [](Kind k) { return k == Kind::kZero ? 0 : k == Kind::kFinite ? 1 : 2; };
  if (rank(ka) != rank(kb)) return rank(ka) < rank(kb) ? -1 : 1;
  if (ka != Kind::kFinite) return 0;
  const Wide wa = Unpack(a);
  const Wide wb = Unpack(b);
  if (wa.exponent != wb.exponent) return wa.exponent < wb.exponent ? -1 : 1;
  if (wa.significand != wb.significand) return wa.significand < wb.significand ? -1 : 1;
  return 0;
}

}  // namespace

SoftExtended soft_detail::AddNormalsAnyRange(SoftExtended a, SoftExtended b) {
  // The larger magnitude's significand with a bit of headroom for the carry, the smaller one
  // aligned to it with a jam, which is exact up to a distance of 63 bits and beyond that
  // leaves a sticky bit far below the rounding position.
  if ((b.signExponent & 0x7FFF) > (a.signExponent & 0x7FFF) ||
      ((b.signExponent & 0x7FFF) == (a.signExponent & 0x7FFF) && b.significand > a.significand)) {
    const SoftExtended t = a;
    a = b;
    b = t;
  }
  const int distance = a.BiasedExponent() - b.BiasedExponent();
  const U128 big = U128{a.significand} << 63;
  const U128 aligned = U128{b.significand} << 63;
  const U128 small = distance < 64
                         ? aligned >> distance
                         : soft_detail::ShiftRightJam(aligned, distance > 127 ? 128 : distance);
  const U128 result = a.Negative() == b.Negative() ? big + small : big - small;
  if (result == 0) return SoftExtended{};  // equal magnitudes of opposite signs: +0
  // result x 2^(exponent of a - 126), normalised.
  const int shift = soft_detail::LeadingZeros(result);
  return RoundToExtended(
      Wide{a.Negative(), a.BiasedExponent() - 16383 + 1 - shift, result << shift});
}

SoftExtended soft_detail::AddAnyKind(SoftExtended a, SoftExtended b) {
  if (soft_detail::AnyNanOrUnsupported(a, b)) return soft_detail::PropagateNan(a, b);
  soft_detail::NoteDenormal(a);
  soft_detail::NoteDenormal(b);
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == kb && a.Negative() != b.Negative()) return soft_detail::Invalid();  // inf - inf
    return ka == Kind::kInfinity ? a : b;
  }
  return RoundToExtended(soft_detail::Add(Unpack(a), Unpack(b)));
}

SoftExtended soft_detail::SubtractAnyKind(SoftExtended a, SoftExtended b) {
  // The sign of b flips only for a number: a NaN operand keeps its sign in the result.
  if (soft_detail::AnyNanOrUnsupported(a, b)) return soft_detail::PropagateNan(a, b);
  return Add(a, Negate(b));
}

SoftExtended soft_detail::MultiplyAnyKind(SoftExtended a, SoftExtended b) {
  if (soft_detail::AnyNanOrUnsupported(a, b)) return soft_detail::PropagateNan(a, b);
  soft_detail::NoteDenormal(a);
  soft_detail::NoteDenormal(b);
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  const bool negative = a.Negative() != b.Negative();
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) return soft_detail::Invalid();  // 0 x inf
    return soft_detail::Infinity(negative);
  }
  return RoundToExtended(soft_detail::Mul(Unpack(a), Unpack(b)));
}

SoftExtended soft_detail::DivideAnyKind(SoftExtended a, SoftExtended b) {
  if (soft_detail::AnyNanOrUnsupported(a, b)) return soft_detail::PropagateNan(a, b);
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  const bool negative = a.Negative() != b.Negative();
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity) return soft_detail::Invalid();  // inf / inf
    soft_detail::NoteDenormal(b);
    return soft_detail::Infinity(negative);
  }
  if (kb == Kind::kInfinity) {
    soft_detail::NoteDenormal(a);
    return soft_detail::Zero(negative);
  }
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) return soft_detail::Invalid();  // 0 / 0
    Raise(kSoftDivideByZero);
    return soft_detail::Infinity(negative);
  }
  soft_detail::NoteDenormal(a);
  soft_detail::NoteDenormal(b);
  return RoundToExtended(soft_detail::Div(Unpack(a), Unpack(b)));
}

SoftExtended Scale(SoftExtended a, std::int32_t n) {
  const Kind k = KindOf(a);
  if (IsNanKind(k) || k == Kind::kUnsupported) return soft_detail::PropagateNan(a, a);
  if (k == Kind::kZero || k == Kind::kInfinity) return a;
  soft_detail::NoteDenormal(a);
  Wide w = Unpack(a);
  w.exponent += n;
  return RoundToExtended(w);
}

std::partial_ordering soft_detail::CompareAnyKind(SoftExtended a, SoftExtended b) {
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kSignallingNan || kb == Kind::kSignallingNan || ka == Kind::kUnsupported ||
      kb == Kind::kUnsupported) {
    Raise(kSoftInvalid);
    return std::partial_ordering::unordered;
  }
  if (IsNanKind(ka) || IsNanKind(kb)) return std::partial_ordering::unordered;
  soft_detail::NoteDenormal(a);
  soft_detail::NoteDenormal(b);
  // Zeros of either sign are equal; otherwise the sign decides, then the magnitude.
  const bool na = a.Negative() && ka != Kind::kZero;
  const bool nb = b.Negative() && kb != Kind::kZero;
  if (na != nb) return na ? std::partial_ordering::less : std::partial_ordering::greater;
  const int magnitude = CompareMagnitudes(a, ka, b, kb);
  if (magnitude == 0) return std::partial_ordering::equivalent;
  return (magnitude < 0) != na ? std::partial_ordering::less : std::partial_ordering::greater;
}

SoftExtended soft_detail::RoundToWholeAnyKind(SoftExtended a, Rounding rounding) {
  const Kind k = KindOf(a);
  if (IsNanKind(k) || k == Kind::kUnsupported) return soft_detail::PropagateNan(a, a);
  if (k != Kind::kFinite) return a;  // zeros and infinities are whole
  soft_detail::NoteDenormal(a);
  const Wide w = Unpack(a);
  if (w.exponent >= 63) return a;  // no bits below the units place
  // Drop every bit below the units place (all of them, for a value below 1/2^72).
  const int dropped = w.exponent < -72 ? 200 : 127 - w.exponent;
  const soft_detail::RoundedBits r =
      soft_detail::RoundBits(w.significand, dropped, rounding, w.negative);
  if (r.inexact) Raise(kSoftInexact);
  return RoundToExtended(
      soft_detail::FromInteger(w.negative, r.kept, 0));  // exact: a zero keeps its sign
}

namespace {

// The whole number nearest to a, when its magnitude is at most `limit`; else invalid.
std::optional<std::int64_t> ToInteger(SoftExtended a, std::uint64_t positiveLimit) {
  const Kind k = KindOf(a);
  if (k == Kind::kZero) return 0;
  if (k != Kind::kFinite) {
    Raise(kSoftInvalid);
    return std::nullopt;
  }
  const Wide w = Unpack(a);
  const std::uint64_t limit = positiveLimit + (w.negative ? 1 : 0);  // one more below zero
  if (w.exponent >= 63) {
    Raise(kSoftInvalid);
    return std::nullopt;
  }
  const int dropped = w.exponent < -72 ? 200 : 127 - w.exponent;
  const soft_detail::RoundedBits r =
      soft_detail::RoundBits(w.significand, dropped, Rounding::kNearestEven, w.negative);
  if (r.kept > limit) {
    Raise(kSoftInvalid);
    return std::nullopt;
  }
  if (r.inexact) Raise(kSoftInexact);
  const auto magnitude = static_cast<std::int64_t>(r.kept);
  return w.negative ? -magnitude : magnitude;
}

// A single or double pattern, widened exactly: `fractionBits` below the hidden bit and an
// exponent field of `exponentBits`.
}  // namespace

SoftExtended soft_detail::WidenAnyKind(std::uint64_t bits, int fractionBits, int exponentBits) {
  const bool negative = (bits >> (fractionBits + exponentBits)) != 0;
  const int maxField = (1 << exponentBits) - 1;
  const int field = static_cast<int>(bits >> fractionBits) & maxField;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << fractionBits) - 1);
  const std::uint16_t sign = negative ? 0x8000 : 0;
  if (field == maxField) {
    // Infinity or NaN: the fraction moves to the top of the significand below the integer bit.
    const std::uint64_t significand = 0x8000000000000000u | (fraction << (63 - fractionBits));
    if (fraction == 0) return SoftExtended::FromBits(sign | 0x7FFF, significand);
    if ((fraction >> (fractionBits - 1)) == 0) Raise(kSoftInvalid);  // signalling
    return SoftExtended::FromBits(sign | 0x7FFF, significand | 0x4000000000000000u);
  }
  if (field == 0 && fraction == 0) return SoftExtended::FromBits(sign, 0);
  const int bias = maxField >> 1;
  if (field != 0) {  // normal: the hidden bit becomes the integer bit; exact, nothing to round
    const std::uint64_t significand = 0x8000000000000000u | (fraction << (63 - fractionBits));
    return SoftExtended::FromBits(sign | static_cast<std::uint16_t>(field - bias + 16383),
                                  significand);
  }
  Raise(kSoftDenormalOperand);
  return RoundToExtended(
      soft_detail::FromInteger(negative, fraction, 1 - bias - fractionBits));  // exact
}

// a rounded to a single or double, as its bit pattern.
std::uint64_t soft_detail::NarrowAnyKind(SoftExtended a, Format format, int exponentBits) {
  const int fractionBits = format.precision - 1;
  const std::uint64_t sign = std::uint64_t{a.Negative()} << (fractionBits + exponentBits);
  const std::uint64_t maxField = (std::uint64_t{1} << exponentBits) - 1;
  const std::uint64_t quiet = std::uint64_t{1} << (fractionBits - 1);
  const Kind k = KindOf(a);
  if (k == Kind::kUnsupported) {
    Raise(kSoftInvalid);
    return (std::uint64_t{1} << (fractionBits + exponentBits)) | (maxField << fractionBits) | quiet;
  }
  if (IsNanKind(k)) {
    // The payload's top bits, quieted; a signalling NaN raises invalid.
    if (k == Kind::kSignallingNan) Raise(kSoftInvalid);
    const std::uint64_t payload = (a.significand << 1) >> (64 - fractionBits);
    return sign | (maxField << fractionBits) | payload | quiet;
  }
  if (k == Kind::kInfinity) return sign | (maxField << fractionBits);
  if (k == Kind::kZero) return sign;
  const soft_detail::Packed p = soft_detail::RoundAndPack(Unpack(a), format);
  const std::uint64_t fraction = p.significand & ((std::uint64_t{1} << fractionBits) - 1);
  return sign | (static_cast<std::uint64_t>(p.biasedExponent) << fractionBits) | fraction;
}

std::int16_t soft_detail::ToInt16AnyKind(SoftExtended a) {
  const std::optional<std::int64_t> v = ToInteger(a, 32767);
  return v ? static_cast<std::int16_t>(*v) : std::numeric_limits<std::int16_t>::min();
}

std::int32_t soft_detail::ToInt32AnyKind(SoftExtended a) {
  const std::optional<std::int64_t> v = ToInteger(a, 2147483647);
  return v ? static_cast<std::int32_t>(*v) : std::numeric_limits<std::int32_t>::min();
}

}  // namespace runtime
