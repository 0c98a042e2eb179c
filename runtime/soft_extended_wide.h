// Included only by runtime/soft_extended.h, after the format's types.
//
// The working form of the software extended type: a finite value with a 128-bit significand.
// The arithmetic works on it with twice the bits of the format, so that an operation on two
// extended values is exact here (or carries a sticky bit that decides the rounding), and the
// sine and power functions keep 60 bits beyond the ones they return. Every result leaves this
// form through RoundAndPack, the one place that rounds.
#pragma once

#include <bit>
#include <cstdint>

namespace runtime::soft_detail {

using U128 = unsigned __int128;

constexpr U128 Make128(std::uint64_t high, std::uint64_t low) { return (U128{high} << 64) | low; }
constexpr std::uint64_t High(U128 x) { return static_cast<std::uint64_t>(x >> 64); }
constexpr std::uint64_t Low(U128 x) { return static_cast<std::uint64_t>(x); }
constexpr int LeadingZeros(U128 x) {
  return High(x) != 0 ? std::countl_zero(High(x)) : 64 + std::countl_zero(Low(x));
}

// x shifted right by n, with every bit shifted out ORed into the lowest bit ("jamming"): the
// result still tells exact from inexact and below from above a halfway point.
constexpr U128 ShiftRightJam(U128 x, int n) {
  if (n == 0) return x;
  if (n >= 128) return x != 0 ? 1 : 0;
  return (x >> n) | ((x << (128 - n)) != 0 ? 1 : 0);
}

// (-1)^negative x significand x 2^(exponent - 127). The significand's top bit is set, so the
// value lies in [2^exponent, 2^(exponent + 1)); a significand of 0 is a zero of that sign.
struct Wide {
  bool negative = false;
  std::int32_t exponent = 0;
  U128 significand = 0;

  constexpr bool IsZero() const { return significand == 0; }
};

// The integer n x 2^scale, normalised.
constexpr Wide FromInteger(bool negative, U128 n, std::int32_t scale) {
  if (n == 0) return Wide{negative, 0, 0};
  const int shift = LeadingZeros(n);
  return Wide{negative, scale + 127 - shift, n << shift};
}

constexpr Wide Negated(Wide a) {
  a.negative = !a.negative;
  return a;
}

// The top 128 bits of the 256-bit product, jammed. Two extended significands (64 bits each)
// multiply exactly.
constexpr Wide Mul(Wide a, Wide b) {
  const bool negative = a.negative != b.negative;
  if (a.IsZero() || b.IsZero()) return Wide{negative, 0, 0};
  const U128 ll = U128{Low(a.significand)} * Low(b.significand);
  const U128 lh = U128{Low(a.significand)} * High(b.significand);
  const U128 hl = U128{High(a.significand)} * Low(b.significand);
  const U128 hh = U128{High(a.significand)} * High(b.significand);
  const U128 middle = (ll >> 64) + Low(lh) + Low(hl);
  U128 low = (middle << 64) | Low(ll);
  U128 high = hh + (lh >> 64) + (hl >> 64) + (middle >> 64);
  std::int32_t exponent = a.exponent + b.exponent + 1;
  if ((high >> 127) == 0) {  // a product of two values in [1, 2) lies in [1, 4)
    high = (high << 1) | (low >> 127);
    low <<= 1;
    exponent -= 1;
  }
  return Wide{negative, exponent, high | (low != 0 ? 1 : 0)};
}

// The sum. Both significands move down one bit to leave room for a carry; the smaller one is
// aligned with a jam, which is exact for extended operands whose exponents differ by less than
// 64, and beyond that leaves a sticky bit far below the rounding position.
constexpr Wide Add(Wide a, Wide b) {
  if (a.IsZero() && b.IsZero())
    return Wide{a.negative && b.negative, 0, 0};  // -0 only from -0 + -0
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand)) {
    const Wide t = a;
    a = b;
    b = t;
  }
  const std::int64_t distance = std::int64_t{a.exponent} - b.exponent;
  const U128 big = ShiftRightJam(a.significand, 1);
  const U128 small =
      ShiftRightJam(b.significand, distance >= 127 ? 128 : static_cast<int>(distance) + 1);
  if (a.negative == b.negative) return FromInteger(a.negative, big + small, a.exponent - 126);
  // Equal magnitudes of opposite signs cancel to +0 when rounding to nearest.
  if (big == small) return Wide{false, 0, 0};
  return FromInteger(a.negative, big - small, a.exponent - 126);
}

constexpr Wide Sub(Wide a, Wide b) { return Add(a, Negated(b)); }

// The quotient to 128 bits, by long division, with a sticky bit for a nonzero remainder.
constexpr Wide Div(Wide a, Wide b) {
  const bool negative = a.negative != b.negative;
  if (a.IsZero()) return Wide{negative, 0, 0};
  std::int32_t exponent = a.exponent - b.exponent;
  U128 remainder = a.significand;
  bool carry = false;               // the remainder's 129th bit
  if (remainder < b.significand) {  // the quotient lies in (1/2, 1): start one bit lower
    carry = true;                   // the top bit of the shifted significand, which is always set
    remainder <<= 1;
    exponent -= 1;
  }
  U128 quotient = 0;
  for (int bit = 0; bit < 128; ++bit) {
    quotient <<= 1;
    if (carry || remainder >= b.significand) {
      remainder -= b.significand;  // wraps back below 2^128 when the carry was set
      quotient |= 1;
    }
    carry = (remainder >> 127) != 0;
    remainder <<= 1;
  }
  return Wide{negative, exponent, quotient | ((carry || remainder != 0) ? 1 : 0)};
}

// A finite extended operand in working form (a pseudo-denormal reads as the value it has).
constexpr Wide Unpack(SoftExtended a) {
  const int biased = a.BiasedExponent();
  if (biased != 0 && (a.significand >> 63) != 0)
    return Wide{a.Negative(), biased - 16383, U128{a.significand} << 64};
  return FromInteger(a.Negative(), U128{a.significand} << 64,
                     (biased == 0 ? 1 : biased) - 16383 - 127);
}

// The exponent range and precision of a format that RoundAndPack rounds to.
struct Format {
  int precision;    // significand bits, including the integer bit
  int minExponent;  // of the smallest normal value
  int maxExponent;  // of the largest finite value
};
inline constexpr Format kExtendedFormat{64, -16382, 16383};
inline constexpr Format kDoubleFormat{53, -1022, 1023};
inline constexpr Format kSingleFormat{24, -126, 127};

// A rounded value in a format's own fields: the biased exponent (0 for zeros and denormals,
// all ones for infinities) and the significand bits below the binary point of a denormal or
// including the leading 1 of a normal value, right-aligned.
struct Packed {
  bool negative;
  int biasedExponent;
  std::uint64_t significand;
};

// Whether a significand that loses its `dropped` lowest bits, `rest`, rounds up in magnitude:
// the rounding rule of every operation.
constexpr bool RoundsUp(Rounding rounding, bool negative, bool keptIsOdd, U128 rest, int dropped) {
  if (rest == 0) return false;  // exact: nothing to round
  switch (rounding) {
    case Rounding::kNearestEven: {
      // Compare the lost part with half a unit of the last kept place. With more than 128 bits
      // dropped, half a unit is above any 128-bit rest.
      if (dropped > 128) return false;
      const U128 half = U128{1} << (dropped - 1);
      return rest > half || (rest == half && keptIsOdd);  // a tie goes to the even neighbour
    }
    case Rounding::kDown:
      return negative;  // toward minus infinity: away from zero only below zero
    case Rounding::kUp:
      return !negative;
    case Rounding::kTowardZero:
      return false;
  }
  return false;
}

// Rounds w to the format's precision and range in the given direction, raising inexact,
// underflow and overflow; every result of the type is formed here. This part handles results
// in the normal range; the general routine below it also denormalises, overflows and zeros.
Packed RoundAndPackAnyRange(Wide w, Format format, Rounding rounding);

[[gnu::always_inline]] inline Packed RoundAndPack(Wide w, Format format,
                                                  Rounding rounding = Rounding::kNearestEven) {
  // Below the largest exponent, even a round-up that carries into the next power of two
  // stays finite.
  if (w.IsZero() || w.exponent < format.minExponent || w.exponent >= format.maxExponent) {
    return RoundAndPackAnyRange(w, format, rounding);
  }
  const int bias = format.maxExponent;
  const int dropped = 128 - format.precision;
  const U128 kept = w.significand >> dropped;
  const U128 rest = w.significand & ((U128{1} << dropped) - 1);
  if (rest == 0) return Packed{w.negative, w.exponent + bias, static_cast<std::uint64_t>(kept)};
  Raise(kSoftInexact);
  const U128 rounded =
      kept + (RoundsUp(rounding, w.negative, (kept & 1) != 0, rest, dropped) ? 1 : 0);
  if ((rounded >> format.precision) != 0) {  // 1.11..1 rounded up to 10.00..0
    return Packed{w.negative, w.exponent + 1 + bias, static_cast<std::uint64_t>(rounded >> 1)};
  }
  return Packed{w.negative, w.exponent + bias, static_cast<std::uint64_t>(rounded)};
}

inline SoftExtended ToSoftExtended(const Packed& p) {
  return SoftExtended::FromBits(
      static_cast<std::uint16_t>((p.negative ? 0x8000 : 0) | p.biasedExponent), p.significand);
}
[[gnu::always_inline]] inline SoftExtended RoundToExtended(Wide w) {
  return ToSoftExtended(RoundAndPack(w, kExtendedFormat));
}

}  // namespace runtime::soft_detail
