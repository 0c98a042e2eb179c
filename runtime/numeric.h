// The number model of the intro: single-precision storage, 80-bit extended evaluation, and the
// conversions, roundings and integer operations the effects compute with. Every rounding rule
// of the program lives here; effects never round or cast on their own.
#pragma once

#include <cfloat>
#include <cstdint>
#include <source_location>

namespace runtime {

// Every stored number is a single. Every expression is evaluated in the x87 extended format;
// this alias is the one place that says which C++ type provides it.
using Single = float;
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the x87 80-bit format (64-bit significand)");
static_assert(sizeof(Single) == 4 && FLT_MANT_DIG == 24, "Single must be IEEE 754 single");

using Where = std::source_location;

// Puts the x87 unit into the mode the program computes in (64-bit precision, round to
// nearest, exceptions masked) and checks that it took. Called by StartProgram before the intro
// runs and again after a run-time error; returns false when the unit refused the mode.
bool SetFloatingPointMode();
// The x87 control word as it stands; tests use it to check the mode.
std::uint16_t FloatingPointControlWord();

// Nearest whole number, ties to even, then the range check of the target ("Overflow").
std::int16_t RoundToInt16(Extended x, Where where = Where::current());
std::int32_t RoundToInt32(Extended x, Where where = Where::current());
// Offset into the 64 KiB data segment: nearest, ties to even; -32768..-1 wrap to the top.
std::uint16_t ToByteOffset(Extended x, Where where = Where::current());

// Whole-numbered reals, never failing: toward zero, and toward minus infinity.
Extended TruncateReal(Extended x);
Extended FloorReal(Extended x);

// The step of a counting loop: the single counter plus 1, stored as a single. Every counting
// loop of the intro runs on a single whose bounds are fixed before the first pass.
inline Single NextCount(Single counter) { return static_cast<Single>(static_cast<Extended>(counter) + 1); }

// Sine of radians; "Illegal function call" beyond +-2^31 or for a non-finite argument.
Extended SineReal(Extended x, Where where = Where::current());
// x to the power y through logarithms: 2^(y * log2 x), each step rounded to extended.
Extended PowerReal(Extended x, Extended y, Where where = Where::current());

// 32-bit integer division truncated toward zero, and its remainder (sign of the dividend).
std::int32_t QuotientInt32(std::int32_t a, std::int32_t b, Where where = Where::current());
std::int32_t RemainderInt32(std::int32_t a, std::int32_t b, Where where = Where::current());

// The conversions and roundings run for every pixel, so they are defined here to be inlined.
// They round with the x87 unit's own rounding (frndint), which start-up has set to nearest,
// ties to even; only the range failures leave the fast path.
namespace numeric_detail {
[[noreturn]] void RaiseOverflow(Where where);
inline Extended Nearest(Extended x) { return __builtin_rintl(x); }
}  // namespace numeric_detail

inline std::int16_t RoundToInt16(Extended x, Where where) {
  const Extended r = numeric_detail::Nearest(x);
  if (!(r >= -32768.0L && r <= 32767.0L)) numeric_detail::RaiseOverflow(where);
  return static_cast<std::int16_t>(r);
}

inline std::int32_t RoundToInt32(Extended x, Where where) {
  const Extended r = numeric_detail::Nearest(x);
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) numeric_detail::RaiseOverflow(where);
  return static_cast<std::int32_t>(r);
}

inline std::uint16_t ToByteOffset(Extended x, Where where) {
  const std::int32_t v = RoundToInt32(x, where);
  if (v >= 0 && v <= 65535) return static_cast<std::uint16_t>(v);
  if (v >= -32768 && v <= -1) return static_cast<std::uint16_t>(65536 + v);
  numeric_detail::RaiseOverflow(where);
}

inline Extended TruncateReal(Extended x) {
  Extended r = numeric_detail::Nearest(x);
  if (x >= 0 ? r > x : r < x) r += x >= 0 ? -1 : 1;
  return __builtin_copysignl(r, x);  // -0.5 truncates to -0, as the unit's chop does
}

inline Extended FloorReal(Extended x) {
  const Extended r = numeric_detail::Nearest(x);
  return r > x ? r - 1 : r;
}

}  // namespace runtime
