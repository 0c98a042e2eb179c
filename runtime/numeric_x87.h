// The number model on the x87 unit: Extended is the compiler's long double, which on this
// target is the unit's 80-bit format, and each primitive is one instruction of the unit.
// Included only by runtime/numeric.h.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string_view>

// Compiled where the x87 unit does the arithmetic; the tests of its control word use it.
#define INTRO_NUMBER_UNIT_X87 1

namespace runtime {

using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the x87 80-bit format (64-bit significand)");

// What computes Extended, as the program's messages name it.
inline constexpr std::string_view kNumberUnitName = "the x87 unit";

// The x87 control word as it stands; tests use it to check the mode.
std::uint16_t FloatingPointControlWord();

namespace numeric_detail {

inline Extended Widen(float s) { return s; }
// fstp rounds with the unit's rounding control, which start-up sets to nearest, ties to even.
inline float Narrow(Extended x) { return static_cast<float>(x); }
// frndint and fistp, under the same rounding control. Written out because a compiler may call
// the library's rintl instead, and converts with a cast by switching the unit to chopping and
// back (two control-word loads per conversion); a whole number needs no rounding at all.
inline Extended Nearest(Extended x) {
  Extended whole;
  asm("frndint" : "=t"(whole) : "0"(x));
  return whole;
}
inline std::int32_t ToInt32(Extended whole) {
  std::int32_t result;
  asm("fistpl %0" : "=m"(result) : "t"(whole) : "st");
  return result;
}
inline std::optional<std::int32_t> NearestWithin(Extended x, std::int32_t low, std::int32_t high) {
  const Extended r = Nearest(x);
  if (!(r >= low && r <= high)) return std::nullopt;
  return ToInt32(r);
}
inline Extended Abs(Extended x) { return __builtin_fabsl(x); }
inline bool IsFinite(Extended x) { return __builtin_isfinite(x); }

}  // namespace numeric_detail
}  // namespace runtime
