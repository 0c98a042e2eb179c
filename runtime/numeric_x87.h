// The number model on the x87 unit: Extended is the compiler's long double, which on this
// target is the unit's 80-bit format, and each primitive is one instruction of the unit.
// Included only by runtime/numeric.h.
#pragma once

#include <cfloat>
#include <cstdint>

// Compiled where the x87 unit does the arithmetic; the tests of its control word use it.
#define INTRO_NUMBER_UNIT_X87 1

namespace runtime {

using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the x87 80-bit format (64-bit significand)");

// The x87 control word as it stands; tests use it to check the mode.
std::uint16_t FloatingPointControlWord();

namespace numeric_detail {

inline Extended Widen(float s) { return s; }
// fstp rounds with the unit's rounding control, which start-up sets to nearest, ties to even.
inline float Narrow(Extended x) { return static_cast<float>(x); }
// frndint, under the same rounding control.
inline Extended Nearest(Extended x) { return __builtin_rintl(x); }
inline std::int32_t ToInt32(Extended whole) { return static_cast<std::int32_t>(whole); }
inline Extended Abs(Extended x) { return __builtin_fabsl(x); }
inline bool IsFinite(Extended x) { return __builtin_isfinite(x); }

}  // namespace numeric_detail
}  // namespace runtime
