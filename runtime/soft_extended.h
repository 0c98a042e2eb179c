// The 80-bit extended format in software: the arithmetic of the x87 unit in the mode the
// program computes in (64-bit precision, exceptions masked), bit for bit, for machines whose
// own long double is another format. The rounding direction is round to nearest, ties to even,
// except where an operation takes another one.
#pragma once

#include <compare>
#include <cstdint>

namespace runtime {

// The stored pattern of an extended value: a 64-bit significand whose top bit is the explicit
// integer bit, and a word holding the sign (bit 15) and the biased exponent (bits 0-14).
struct SoftExtended {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;

  static constexpr SoftExtended FromBits(std::uint16_t signExponent, std::uint64_t significand) {
    return SoftExtended{significand, signExponent};
  }
  constexpr bool Negative() const { return (signExponent & 0x8000) != 0; }
  constexpr int BiasedExponent() const { return signExponent & 0x7FFF; }
  constexpr bool IsNan() const {
    return BiasedExponent() == 0x7FFF && (significand << 1) != 0 && (significand >> 63) != 0;
  }
  constexpr bool IsInfinity() const {
    return BiasedExponent() == 0x7FFF && significand == 0x8000000000000000u;
  }
  constexpr bool IsZero() const { return BiasedExponent() == 0 && significand == 0; }
  bool operator==(const SoftExtended&) const = default;  // the same bits, not the same value
};

// The exception flags the operations raise, at the bit positions of the x87 status word.
// They accumulate per thread until cleared, as the status word's flags do.
enum SoftFlag : unsigned {
  kSoftInvalid = 0x01,
  kSoftDenormalOperand = 0x02,
  kSoftDivideByZero = 0x04,
  kSoftOverflow = 0x08,
  kSoftUnderflow = 0x10,
  kSoftInexact = 0x20,
};
unsigned SoftFlags();
void ClearSoftFlags();

// The rounding directions of the x87 control word, numbered as its RC field.
enum class Rounding { kNearestEven = 0, kDown = 1, kUp = 2, kTowardZero = 3 };

// The x87 "real indefinite": the quiet NaN an invalid operation delivers.
inline constexpr SoftExtended kSoftIndefinite = SoftExtended::FromBits(0xFFFF, 0xC000000000000000u);

SoftExtended Add(SoftExtended a, SoftExtended b);
SoftExtended Subtract(SoftExtended a, SoftExtended b);
SoftExtended Multiply(SoftExtended a, SoftExtended b);
SoftExtended Divide(SoftExtended a, SoftExtended b);
SoftExtended Negate(SoftExtended a);
SoftExtended Absolute(SoftExtended a);
// a x 2^n, rounded once (a denormal result is rounded, an overflow gives infinity).
SoftExtended Scale(SoftExtended a, std::int32_t n);

// Ordered comparison; a NaN compares unordered with everything. Raises invalid only for a
// signalling NaN or an unsupported pattern, as the unit's unordered compare does.
std::partial_ordering Compare(SoftExtended a, SoftExtended b);

// A whole number in the given direction, still extended (frndint).
SoftExtended RoundToWhole(SoftExtended a, Rounding rounding);

// Widening is exact; narrowing rounds to nearest, ties to even, with the target's range.
SoftExtended FromSingle(float x);
SoftExtended FromDouble(double x);
SoftExtended FromInt32(std::int32_t x);  // every Int16 widens through this too
float ToSingle(SoftExtended a);
double ToDouble(SoftExtended a);
// Nearest whole number, ties to even, as an integer (fistp). Out of range or not a number:
// invalid, and the integer indefinite (the most negative value), as the unit stores it.
std::int16_t ToInt16(SoftExtended a);
std::int32_t ToInt32(SoftExtended a);

// The functions behind sine and power, each correctly rounded to extended: computed with a
// 128-bit significand and rounded once.
// Sine of radians for |x| <= 2^31; beyond that, or for an infinity, invalid and indefinite.
SoftExtended SineOf(SoftExtended x);
// y x log2(x) for x > 0 (fyl2x); x <= 0 is handled by the caller.
SoftExtended YLog2X(SoftExtended y, SoftExtended x);
// 2^x - 1 for |x| <= 1 (f2xm1).
SoftExtended Exp2Minus1(SoftExtended x);
// x^y for a positive finite x, through logarithms: t = y x log2 x rounded, n = t to the nearest
// whole number, p = (2^|t - n| - 1) + 1, inverted when t - n < 0, then p x 2^n. Each step is
// rounded to extended, so the result is not exact even where the true power is a whole number.
// A t that is not finite is returned as it is.
SoftExtended PowerOfPositive(SoftExtended x, SoftExtended y);

}  // namespace runtime
