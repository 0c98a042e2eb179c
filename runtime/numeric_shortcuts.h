// The number model's shortcuts in the processor's own single and double arithmetic, for an
// effect that computes an extended expression that way where it is proved to give the same
// single: the exact products, the check whether a double narrows to the single its value
// narrows to, and the roundings and conversions of whole numbers. The effects compute with
// these and never round or convert a number on their own.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <optional>

namespace runtime {

// Whether the double `approximation`, known to lie within `ulps` units in its last place of
// a value, rounds to the same single as that value does: true when no midpoint between two
// singles lies that close to it and it is inside the singles' normal range (below 2^127). A
// shortcut that computes an extended expression in double arithmetic narrows its result when
// this holds, and evaluates the expression in extended when it does not.
inline bool NarrowsLikeItsValue(double approximation, unsigned ulps) {
  static_assert(FLT_EVAL_METHOD == 0, "double arithmetic is evaluated in double precision");
  const auto bits = std::bit_cast<std::uint64_t>(approximation);
  const auto exponent = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
  if (exponent < -126 || exponent > 126) return false;
  // A double carries 29 bits more than a single; the singles' midpoints are where those bits
  // read 1000...0.
  constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
  const std::uint64_t below = bits & ((std::uint64_t{1} << 29) - 1);
  return (below > kMidpoint ? below - kMidpoint : kMidpoint - below) > ulps;
}

namespace shortcut {

// The product of two singles in double: exact (48 significant bits at most).
inline double ExactProduct(float a, float b) { return static_cast<double>(a) * b; }

// The single a double approximation rounds to, when that is the single its value rounds to
// (NarrowsLikeItsValue); empty when it might not be, and the expression is to be evaluated in
// extended.
inline std::optional<float> Narrowed(double approximation, unsigned ulps) {
  if (!NarrowsLikeItsValue(approximation, ulps)) return std::nullopt;
  return static_cast<float>(approximation);
}

// The whole number nearest to x, ties to even, for |x| < 2^51: adding 2^52 leaves no bits
// below the units place, and the addition rounds to nearest, ties to even.
inline double NearestWhole(double x) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  return x >= 0 ? (x + kShift) - kShift : -((-x + kShift) - kShift);
}

// The same as a 32-bit integer, for |x| < 2^31.
inline std::int32_t NearestInt32(double x) { return static_cast<std::int32_t>(NearestWhole(x)); }

// The same as a 16-bit integer, as a store rounds its value; empty outside -32768..32767 (the
// "Overflow" of the store, left to the extended evaluation) and for NaN.
inline std::optional<std::int16_t> NearestInt16(double x) {
  if (!(x > -65536 && x < 65536)) return std::nullopt;
  const double whole = NearestWhole(x);
  if (!(whole >= -32768 && whole <= 32767)) return std::nullopt;
  return static_cast<std::int16_t>(whole);
}

// The integer part of a single, toward zero, for |x| < 2^31.
inline std::int32_t TruncateToInt32(float x) { return static_cast<std::int32_t>(x); }

}  // namespace shortcut
}  // namespace runtime
