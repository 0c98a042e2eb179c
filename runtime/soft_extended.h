// The 80-bit extended format in software: the arithmetic of the x87 unit in the mode the
// program computes in (64-bit precision, exceptions masked), bit for bit, for machines whose
// own long double is another format. The rounding direction is round to nearest, ties to even,
// except where an operation takes another one.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

namespace runtime {

// The stored pattern of an extended value: a 64-bit significand whose top bit is the explicit
// integer bit, and a word holding the sign (bit 15) and the biased exponent (bits 0-14).
struct SoftExtended {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;

  [[gnu::always_inline]] static constexpr SoftExtended FromBits(std::uint16_t signExponent,
                                                                std::uint64_t significand) {
    return SoftExtended{significand, signExponent};
  }
  [[gnu::always_inline]] constexpr bool Negative() const { return (signExponent & 0x8000) != 0; }
  [[gnu::always_inline]] constexpr int BiasedExponent() const { return signExponent & 0x7FFF; }
  constexpr bool IsNan() const {
    return BiasedExponent() == 0x7FFF && (significand << 1) != 0 && (significand >> 63) != 0;
  }
  constexpr bool IsInfinity() const {
    return BiasedExponent() == 0x7FFF && significand == 0x8000000000000000u;
  }
  [[gnu::always_inline]] constexpr bool IsZero() const {
    return BiasedExponent() == 0 && significand == 0;
  }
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
namespace soft_detail {
inline thread_local unsigned flags = 0;
// Stores only when a flag is new: the flags are set early and stay set, so the common case is
// a load and a branch, with no chain of stores from one operation to the next.
inline void Raise(unsigned raised) {
  if ((flags & raised) != raised) flags |= raised;
}
}  // namespace soft_detail

// The rounding directions of the x87 control word, numbered as its RC field.
enum class Rounding { kNearestEven = 0, kDown = 1, kUp = 2, kTowardZero = 3 };

// The x87 "real indefinite": the quiet NaN an invalid operation delivers.
inline constexpr SoftExtended kSoftIndefinite = SoftExtended::FromBits(0xFFFF, 0xC000000000000000u);

}  // namespace runtime

#include "runtime/soft_extended_wide.h"

namespace runtime {
namespace soft_detail {

// An ordinary finite value: exponent field 1..0x7FFE with the integer bit set.
[[gnu::always_inline]] constexpr bool IsNormal(SoftExtended a) {
  return static_cast<unsigned>(a.BiasedExponent() - 1) < 0x7FFEu && (a.significand >> 63) != 0;
}

// Both operands normal, tested as one condition: a single branch where the operations ask.
[[gnu::always_inline]] constexpr bool BothNormal(SoftExtended a, SoftExtended b) {
  const unsigned exponents =
      static_cast<unsigned>(static_cast<unsigned>(a.BiasedExponent() - 1) < 0x7FFEu) &
      static_cast<unsigned>(static_cast<unsigned>(b.BiasedExponent() - 1) < 0x7FFEu);
  return (exponents & static_cast<unsigned>((a.significand & b.significand) >> 63)) != 0;
}

// A normal value or a zero: patterns whose bits order like their magnitudes, and that raise no
// flag when compared (a denormal raises the denormal flag).
[[gnu::always_inline]] constexpr bool IsOrdinary(SoftExtended a) {
  const unsigned biased = static_cast<unsigned>(a.BiasedExponent());
  const auto normal =
      static_cast<unsigned>(biased - 1 < 0x7FFEu) & static_cast<unsigned>(a.significand >> 63);
  return (normal | static_cast<unsigned>((biased | a.significand) == 0)) != 0;
}

// The sum of two normal values, any distance and any result; the lean path below hands over
// to it at the edges.
SoftExtended AddNormalsAnyRange(SoftExtended a, SoftExtended b);

// The sum of two normal values in 64-bit words: the larger magnitude's significand, and the
// smaller one split at its last place into the aligned part and the word of bits below it.
// Below a distance of 64 that word holds the whole exact tail, so rounding needs at most one
// sticky bit (the one a carry pushes out). Far operands, cancellations down to a zero or a
// denormal, and sums near the top of the range take the general path.
[[gnu::always_inline]] inline SoftExtended AddNormals(SoftExtended a, SoftExtended b) {
  unsigned ea = a.signExponent & 0x7FFFu;
  unsigned eb = b.signExponent & 0x7FFFu;
  if (eb > ea || (eb == ea && b.significand > a.significand)) {
    const SoftExtended t = a;
    a = b;
    b = t;
    const unsigned te = ea;
    ea = eb;
    eb = te;
  }
  const unsigned distance = ea - eb;
  if (distance >= 64 || ea > 0x7FFCu) return AddNormalsAnyRange(a, b);
  const std::uint64_t aligned = b.significand >> distance;
  const std::uint64_t below = distance == 0 ? 0 : b.significand << (64 - distance);
  std::uint64_t m;      // the result's significand, integer bit set
  std::uint64_t rest;   // the bits below its last place, as a fraction of that place
  bool sticky = false;  // anything nonzero below `rest`
  int exponent = static_cast<int>(ea);
  if (((a.signExponent ^ b.signExponent) & 0x8000) == 0) {
    std::uint64_t sum;
    if (__builtin_add_overflow(a.significand, aligned, &sum)) {
      // The carry makes the sum one bit longer: one more bit moves below the last place.
      m = 0x8000000000000000u | sum >> 1;
      rest = sum << 63 | below >> 1;
      sticky = (below & 1) != 0;
      exponent += 1;
    } else {
      m = sum;
      rest = below;
    }
  } else {
    // |a| >= |b|: the difference of the two-word values, exact.
    rest = 0 - below;
    m = a.significand - aligned - (below != 0 ? 1 : 0);
    if (m == 0) {
      if (rest == 0) return SoftExtended{};  // equal magnitudes of opposite signs: +0
      return AddNormalsAnyRange(a, b);
    }
    const int shift = std::countl_zero(m);
    if (shift != 0) {  // normalise, pulling bits up from the exact tail
      m = m << shift | rest >> (64 - shift);
      rest <<= shift;
      exponent -= shift;
    }
    if (exponent < 1) return AddNormalsAnyRange(a, b);  // a denormal result
  }
  if (rest != 0 || sticky) {
    Raise(kSoftInexact);
    // To nearest: above half a unit rounds up, a tie goes to the even neighbour.
    constexpr std::uint64_t kHalf = 0x8000000000000000u;
    const bool up = rest > kHalf || (rest == kHalf && (sticky || (m & 1) != 0));
    if (up && ++m == 0) {  // 1.11..1 rounded up to 10.00..0
      m = 0x8000000000000000u;
      exponent += 1;
    }
  }
  return SoftExtended::FromBits(static_cast<std::uint16_t>((a.signExponent & 0x8000) | exponent),
                                m);
}

// The whole number next to a normal value of magnitude 1 to 2^63 in the given direction: the
// significand's bits above the units place, rounded.
struct Whole {
  std::uint64_t magnitude;
  bool inexact;
};

[[gnu::always_inline]] constexpr bool HasFastWhole(SoftExtended a) {
  return IsNormal(a) && a.BiasedExponent() >= 16383 && a.BiasedExponent() <= 16383 + 62;
}

[[gnu::always_inline]] inline Whole WholeOfNormal(SoftExtended a, Rounding rounding) {
  const int dropped = 63 - (a.BiasedExponent() - 16383);
  const std::uint64_t kept = a.significand >> dropped;
  const std::uint64_t rest = a.significand & ((std::uint64_t{1} << dropped) - 1);
  if (rest == 0) return Whole{kept, false};
  bool up = false;
  switch (rounding) {
    case Rounding::kNearestEven: {  // above half a unit up, a tie to the even neighbour
      const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
      up = rest > half || (rest == half && (kept & 1) != 0);
      break;
    }
    case Rounding::kDown:
      up = a.Negative();  // toward minus infinity: away from zero only below zero
      break;
    case Rounding::kUp:
      up = !a.Negative();
      break;
    case Rounding::kTowardZero:
      break;
  }
  return Whole{kept + (up ? 1 : 0), true};
}

// The quotient of two normal values to 128 bits with a sticky bit, from two 128-by-64-bit
// divisions: the remainder of the first gives the next 64 quotient bits.
inline Wide DivideSignificands(SoftExtended a, SoftExtended b) {
  const std::uint64_t n = a.significand;
  const std::uint64_t d = b.significand;
  const bool negative = a.Negative() != b.Negative();
  std::int32_t exponent = a.BiasedExponent() - b.BiasedExponent();
  // Quotient in [1, 2): its integer bit, then the fraction from n - d < d.
  const bool atLeastOne = n >= d;
  const std::uint64_t first = atLeastOne ? n - d : n;
  if (!atLeastOne) exponent -= 1;  // quotient in (1/2, 1)
  const U128 high = (U128{first} << 64) / d;
  const std::uint64_t r1 = static_cast<std::uint64_t>((U128{first} << 64) % d);
  const U128 low = (U128{r1} << 64) / d;
  const bool r2 = (U128{r1} << 64) % d != 0;
  if (atLeastOne) {
    const U128 significand = (U128{1} << 127) | (high << 63) | (low >> 1);
    return Wide{negative, exponent, significand | ((low & 1) != 0 || r2 ? 1 : 0)};
  }
  return Wide{negative, exponent, (high << 64) | low | (r2 ? 1 : 0)};
}

// The general cases, for special operands (zeros, denormals, infinities, NaNs, unsupported
// patterns) and results at the edges of a range. The operations below take them whenever an
// operand is not an ordinary normal value.
SoftExtended AddAnyKind(SoftExtended a, SoftExtended b);
SoftExtended SubtractAnyKind(SoftExtended a, SoftExtended b);
SoftExtended MultiplyAnyKind(SoftExtended a, SoftExtended b);
SoftExtended DivideAnyKind(SoftExtended a, SoftExtended b);
std::partial_ordering CompareAnyKind(SoftExtended a, SoftExtended b);
SoftExtended RoundToWholeAnyKind(SoftExtended a, Rounding rounding);
SoftExtended WidenAnyKind(std::uint64_t bits, int fractionBits, int exponentBits);
std::uint64_t NarrowAnyKind(SoftExtended a, Format format, int exponentBits);
std::int16_t ToInt16AnyKind(SoftExtended a);
std::int32_t ToInt32AnyKind(SoftExtended a);

// A normal value rounded to a single or double inside that format's normal range, as its bits:
// the significand's top bits kept, the rest rounded to nearest, ties to even.
template <int kExponentBits>
[[gnu::always_inline]] inline std::uint64_t NarrowNormal(SoftExtended a, Format format) {
  const int fractionBits = format.precision - 1;
  const int dropped = 64 - format.precision;
  std::uint64_t kept = a.significand >> dropped;
  const std::uint64_t rest = a.significand & ((std::uint64_t{1} << dropped) - 1);
  std::uint64_t biased =
      static_cast<std::uint64_t>(a.BiasedExponent() - 16383 + format.maxExponent);
  if (rest != 0) {
    Raise(kSoftInexact);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) {
      kept += 1;
      if ((kept >> format.precision) != 0) {  // 1.11..1 rounded up to 10.00..0; still finite
        kept >>= 1;
        biased += 1;
      }
    }
  }
  const std::uint64_t fraction = kept & ((std::uint64_t{1} << fractionBits) - 1);
  return std::uint64_t{a.Negative()} << (fractionBits + kExponentBits) | biased << fractionBits |
         fraction;
}

[[gnu::always_inline]] constexpr bool InNormalRange(SoftExtended a, Format format) {
  return IsNormal(a) && a.BiasedExponent() - 16383 >= format.minExponent &&
         a.BiasedExponent() - 16383 < format.maxExponent;
}

}  // namespace soft_detail

// The operations, each taking the short path for ordinary normal operands.

inline SoftExtended Add(SoftExtended a, SoftExtended b) {
  if (soft_detail::BothNormal(a, b)) return soft_detail::AddNormals(a, b);
  if (soft_detail::IsNormal(a)) {
    if (b.IsZero()) return a;  // exact, no flag
  } else if (a.IsZero()) {
    if (soft_detail::IsNormal(b)) return b;
    if (b.IsZero())
      return a.Negative() && b.Negative() ? a : SoftExtended{};  // -0 only from -0 + -0
  }
  return soft_detail::AddAnyKind(a, b);
}

[[gnu::always_inline]] constexpr SoftExtended Negate(SoftExtended a) {
  a.signExponent ^= 0x8000;  // fchs flips the sign of every pattern, NaNs included
  return a;
}

[[gnu::always_inline]] constexpr SoftExtended Absolute(SoftExtended a) {
  a.signExponent &= 0x7FFF;
  return a;
}

inline SoftExtended Subtract(SoftExtended a, SoftExtended b) {
  if (soft_detail::BothNormal(a, b)) return soft_detail::AddNormals(a, Negate(b));
  return soft_detail::SubtractAnyKind(a, b);
}

inline SoftExtended Multiply(SoftExtended a, SoftExtended b) {
  if (soft_detail::BothNormal(a, b)) {
    // The 128-bit product of the significands is exact; it lies in [2^126, 2^128).
    const soft_detail::U128 product = soft_detail::U128{a.significand} * b.significand;
    const bool carried = (product >> 127) != 0;
    const int exponent = a.BiasedExponent() + b.BiasedExponent() - 16383 + (carried ? 1 : 0);
    const soft_detail::U128 normalised = carried ? product : product << 1;
    if (exponent < 1 || exponent > 0x7FFD) {  // underflow or overflow, or close to it
      return soft_detail::RoundToExtended(
          soft_detail::Wide{a.Negative() != b.Negative(), exponent - 16383, normalised});
    }
    // The high word is the significand, the low word the fraction of its last place.
    std::uint64_t m = soft_detail::High(normalised);
    const std::uint64_t rest = soft_detail::Low(normalised);
    int biased = exponent;
    if (rest != 0) {
      soft_detail::Raise(kSoftInexact);
      constexpr std::uint64_t kHalf = 0x8000000000000000u;  // to nearest, a tie to even
      if ((rest > kHalf || (rest == kHalf && (m & 1) != 0)) && ++m == 0) {
        m = 0x8000000000000000u;  // 1.11..1 rounded up to 10.00..0
        biased += 1;
      }
    }
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>(((a.signExponent ^ b.signExponent) & 0x8000) | biased), m);
  }
  // A zero times a normal value: a zero with the sign of the product, exact.
  if ((a.IsZero() && (soft_detail::IsNormal(b) || b.IsZero())) ||
      (b.IsZero() && soft_detail::IsNormal(a))) {
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>((a.signExponent ^ b.signExponent) & 0x8000), 0);
  }
  return soft_detail::MultiplyAnyKind(a, b);
}

inline SoftExtended Divide(SoftExtended a, SoftExtended b) {
  if (soft_detail::BothNormal(a, b)) {
    return soft_detail::RoundToExtended(soft_detail::DivideSignificands(a, b));
  }
  return soft_detail::DivideAnyKind(a, b);
}

// a x 2^n, rounded once (a denormal result is rounded, an overflow gives infinity).
SoftExtended Scale(SoftExtended a, std::int32_t n);

// Ordered comparison; a NaN compares unordered with everything. Raises invalid only for a
// signalling NaN or an unsupported pattern, as the unit's unordered compare does.
[[gnu::always_inline]] inline std::partial_ordering Compare(SoftExtended a, SoftExtended b) {
  if (static_cast<unsigned>(soft_detail::IsOrdinary(a)) &
      static_cast<unsigned>(soft_detail::IsOrdinary(b))) {
    // Exponent field and significand, read as one number, order the magnitudes; with the sign
    // applied they order the values (both zeros read as 0).
    const auto key = [](SoftExtended x) {
      const auto magnitude =
          static_cast<__int128>(soft_detail::U128{x.signExponent & 0x7FFFu} << 64 | x.significand);
      return x.Negative() ? -magnitude : magnitude;
    };
    const __int128 ka = key(a);
    const __int128 kb = key(b);
    if (ka == kb) return std::partial_ordering::equivalent;
    return ka < kb ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  return soft_detail::CompareAnyKind(a, b);
}

// A whole number in the given direction, still extended (frndint).
[[gnu::always_inline]] inline SoftExtended RoundToWhole(SoftExtended a, Rounding rounding) {
  if (soft_detail::HasFastWhole(a)) {
    const soft_detail::Whole whole = soft_detail::WholeOfNormal(a, rounding);
    if (whole.inexact) soft_detail::Raise(kSoftInexact);
    const int shift = std::countl_zero(whole.magnitude);  // exact: at least 1, at most 2^63
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>((a.signExponent & 0x8000) | (16383 + 63 - shift)),
        whole.magnitude << shift);
  }
  return soft_detail::RoundToWholeAnyKind(a, rounding);
}

// Widening is exact; narrowing rounds to nearest, ties to even, with the target's range.
[[gnu::always_inline]] inline SoftExtended FromSingle(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t field = bits >> 23 & 0xFF;
  if (field - 1 < 0xFEu) {
    // Normal: the fraction moves to the top below the integer bit (the exponent's lowest bit
    // lands on it, and the integer bit is set over it); the exponent is rebiased.
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>((bits >> 16 & 0x8000) | (field - 127 + 16383)),
        0x8000000000000000u | std::uint64_t{bits} << 40);
  }
  if ((bits & 0x7FFFFFFF) == 0)
    return SoftExtended::FromBits(static_cast<std::uint16_t>(bits >> 16), 0);  // +-0
  return soft_detail::WidenAnyKind(bits, 23, 8);
}

inline SoftExtended FromDouble(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t field = bits >> 52 & 0x7FF;
  if (field != 0 && field != 0x7FF) {
    return SoftExtended::FromBits(
        static_cast<std::uint16_t>((bits >> 48 & 0x8000) | (field - 1023 + 16383)),
        0x8000000000000000u | (bits & 0xFFFFFFFFFFFFFu) << 11);
  }
  return soft_detail::WidenAnyKind(bits, 52, 11);
}

// Every Int16 widens through this too. Exact: the integer's leading one moves to the integer bit.
[[gnu::always_inline]] constexpr SoftExtended FromInt32(std::int32_t x) {
  if (x == 0) return SoftExtended{};
  const std::uint64_t magnitude =
      x < 0 ? 0u - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
  const int shift = std::countl_zero(magnitude);
  return SoftExtended::FromBits(
      static_cast<std::uint16_t>((x < 0 ? 0x8000 : 0) | (16383 + 63 - shift)), magnitude << shift);
}

[[gnu::always_inline]] inline float ToSingle(SoftExtended a) {
  const std::uint64_t bits = soft_detail::InNormalRange(a, soft_detail::kSingleFormat)
                                 ? soft_detail::NarrowNormal<8>(a, soft_detail::kSingleFormat)
                                 : soft_detail::NarrowAnyKind(a, soft_detail::kSingleFormat, 8);
  return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

inline double ToDouble(SoftExtended a) {
  return std::bit_cast<double>(soft_detail::InNormalRange(a, soft_detail::kDoubleFormat)
                                   ? soft_detail::NarrowNormal<11>(a, soft_detail::kDoubleFormat)
                                   : soft_detail::NarrowAnyKind(a, soft_detail::kDoubleFormat, 11));
}

// Nearest whole number, ties to even, as an integer (fistp). Out of range or not a number:
// invalid, and the integer indefinite (the most negative value), as the unit stores it.
[[gnu::always_inline]] inline std::int16_t ToInt16(SoftExtended a) {
  if (soft_detail::HasFastWhole(a)) {
    const soft_detail::Whole whole = soft_detail::WholeOfNormal(a, Rounding::kNearestEven);
    if (whole.magnitude <= (a.Negative() ? 32768u : 32767u)) {
      if (whole.inexact) soft_detail::Raise(kSoftInexact);
      const auto magnitude = static_cast<std::int32_t>(whole.magnitude);
      return static_cast<std::int16_t>(a.Negative() ? -magnitude : magnitude);
    }
  }
  return soft_detail::ToInt16AnyKind(a);
}

[[gnu::always_inline]] inline std::int32_t ToInt32(SoftExtended a) {
  if (soft_detail::HasFastWhole(a)) {
    const soft_detail::Whole whole = soft_detail::WholeOfNormal(a, Rounding::kNearestEven);
    if (whole.magnitude <= (a.Negative() ? 2147483648u : 2147483647u)) {
      if (whole.inexact) soft_detail::Raise(kSoftInexact);
      const auto magnitude = static_cast<std::int64_t>(whole.magnitude);
      return static_cast<std::int32_t>(a.Negative() ? -magnitude : magnitude);
    }
  }
  return soft_detail::ToInt32AnyKind(a);
}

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
