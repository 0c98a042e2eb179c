// The number model of the intro: single-precision storage, 80-bit extended evaluation, and the
// conversions, roundings and integer operations the effects compute with. Every rounding rule
// of the program lives here; effects never round or cast on their own.
//
// This header is the interface. The unit that provides Extended is chosen below, in the one
// place that knows which it is; everything else computes through the names declared here.
#pragma once

#include <bit>
#include <cfloat>
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <source_location>

// An implementation header defines, in namespace runtime:
//   Extended  the 80-bit extended type: constructed implicitly and exactly from any integer of
//             up to 32 bits; + - * / and unary - rounded to nearest, ties to even;
//             == != < <= > >= exact, false for NaN. A class type declares these operators as
//             plain (non-template) functions of namespace runtime, not as hidden friends, so
//             that they also take Singles and integers through their implicit conversions.
// and kNumberUnitName, what computes it as the program's messages name it ("the x87 unit"),
// and in runtime::numeric_detail the primitives the inline operations below are made of:
//   Extended Widen(float)          exact
//   float Narrow(Extended)         to nearest, ties to even
//   Extended Nearest(Extended)     nearest whole number, ties to even; NaN and infinities kept
//   std::int32_t ToInt32(Extended) of a whole number within -2^31..2^31-1
//   std::optional<std::int32_t> NearestWithin(Extended, low, high)
//                                  Nearest as an integer when it lies in low..high (a range
//                                  within the int32's); empty otherwise and for NaN
//   Extended Abs(Extended)         the sign cleared
//   bool IsFinite(Extended)
// Its source file defines the functions marked "implementation" below. The x87 unit's own
// 80-bit type is the implementation unless the build selects the software one; only the x87
// one defines INTRO_NUMBER_UNIT_X87 and FloatingPointControlWord(), for the tests of its mode.
#if defined(INTRO_SOFT_EXTENDED)
#include "runtime/numeric_soft.h"
#else
#include "runtime/numeric_x87.h"
#endif

namespace runtime {

static_assert(sizeof(float) == 4 && FLT_MANT_DIG == 24, "Single is stored as an IEEE 754 single");

using Where = std::source_location;

namespace numeric_detail {
[[noreturn]] void RaiseOverflow(Where where);
}  // namespace numeric_detail

// Every stored number is a single: every variable, table field and argument. Reading one gives
// its value widened, exactly, to extended; storing an extended value into one rounds it to
// single, to nearest with ties to even, which is the one rounding of every store.
class Single {
 public:
  constexpr Single() = default;
  Single(Extended x) : value(numeric_detail::Narrow(x)) {}
  // Constants: integers (exact up to 2^24) and single literals such as 0.17f.
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) constexpr Single(Integer n)
      : value(static_cast<float>(n)) {}
  constexpr Single(float literal) : value(literal) {}

  operator Extended() const { return numeric_detail::Widen(value); }

  // The stored single itself, for the exact shortcuts that compute in the hardware's own single
  // and double arithmetic where that is proved to give the same singles
  // (runtime/numeric_shortcuts.h).
  constexpr float Stored() const { return value; }

  // A single compared with a single or an integer of up to 32 bits: each is exact in double,
  // so the double comparison orders them as the comparison of their extended values does
  // (NaN unordered, the two zeros equal). Templates, so that only a Single itself and an
  // integer itself take these, never a value converted to either.
  template <std::same_as<Single> S>
  friend bool operator==(S a, S b) {
    return a.value == b.value;
  }
  template <std::same_as<Single> S>
  friend std::partial_ordering operator<=>(S a, S b) {
    return a.value <=> b.value;
  }
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool> && sizeof(Integer) <= 4) friend bool operator==(Single a,
                                                                                        Integer n) {
    return static_cast<double>(a.value) == static_cast<double>(n);
  }
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool> && sizeof(Integer) <= 4) friend std::partial_ordering
  operator<=>(Single a, Integer n) {
    return static_cast<double>(a.value) <=> static_cast<double>(n);
  }

 private:
  float value = 0;
};

// Sign, biased exponent and significand (explicit leading bit) of an extended value, the
// fields of the 80-bit format. Implementation. Tests check exact results with it.
struct ExtendedParts {
  bool negative = false;
  std::uint16_t exponent = 0;
  std::uint64_t significand = 0;
  bool operator==(const ExtendedParts&) const = default;
};
ExtendedParts PartsOf(Extended x);

// Puts the unit into the mode the program computes in (64-bit precision, round to nearest,
// exceptions masked) and checks that it took. Called by StartProgram before the intro runs and
// again after a run-time error; returns false when the unit refused the mode. Implementation.
bool SetFloatingPointMode();
// Whether the arithmetic really carries the 64 significant bits the mode asks for (1 + 2^-63
// differs from 1). An emulator that computes x87 instructions in double precision (valgrind)
// takes the mode and still rounds to 53 bits. StartProgram warns when it does not.
// Implementation.
bool ExtendedPrecisionHolds();

// Whether the processor's own single and double arithmetic rounds to nearest, ties to even,
// and keeps denormals, as the shortcuts that compute in it take for granted (a library that
// sets flush-to-zero, or another rounding direction, would change their results). StartProgram
// warns when it does not.
bool HardwareArithmeticHolds();

// Nearest whole number, ties to even, then the range check of the target ("Overflow").
std::int16_t RoundToInt16(Extended x, Where where = Where::current());
std::int32_t RoundToInt32(Extended x, Where where = Where::current());
// Offset into the 64 KiB data segment: nearest, ties to even; -32768..-1 wrap to the top.
std::uint16_t ToByteOffset(Extended x, Where where = Where::current());

// Whole-numbered reals, never failing: toward zero, and toward minus infinity.
Extended TruncateReal(Extended x);
Extended FloorReal(Extended x);
// The magnitude, sign cleared.
Extended AbsReal(Extended x);

// The step of a counting loop: the single counter plus 1, stored as a single. Every counting
// loop of the intro runs on a single whose bounds are fixed before the first pass. For a
// counter of 0 or of magnitude 2^-40 to 2^62 the sum is exact in extended (64 bits reach from
// the counter's lowest bit to the sum's highest), so its one rounding to single is the
// processor's own single addition; any other counter is added in extended.
inline Single NextCount(Single counter) {
  const float c = counter.Stored();
  const std::uint32_t exponent = std::bit_cast<std::uint32_t>(c) >> 23 & 0xFF;
  if ((exponent >= 127 - 40 && exponent <= 127 + 61) || c == 0) return c + 1.0f;
  return counter + 1;
}

// Sine of radians; "Illegal function call" beyond +-2^31 or for a non-finite argument.
Extended SineReal(Extended x, Where where = Where::current());
// x to the power y through logarithms: 2^(y * log2 x), each step rounded to extended.
Extended PowerReal(Extended x, Extended y, Where where = Where::current());

// The last two powers a run asked for, with their results. The ring card asks for the same two
// squares for every pixel it tests, so the run keeps one of these and asks it instead of
// computing each power again; it belongs to its run, so no other run sees it.
class PowerMemo {
 public:
  // PowerReal(x, y), from the memo when the same x and y were among the last two asked.
  Extended PowerReal(Extended x, Extended y, Where where = Where::current());
  // How many powers were actually computed.
  std::int64_t Computed() const { return computed; }

 private:
  struct Entry {
    Extended x = 0, y = 0, result = 0;
    bool valid = false;
  };
  Entry entries[2];
  std::int64_t computed = 0;
};

// 32-bit integer division truncated toward zero, and its remainder (sign of the dividend).
std::int32_t QuotientInt32(std::int32_t a, std::int32_t b, Where where = Where::current());
std::int32_t RemainderInt32(std::int32_t a, std::int32_t b, Where where = Where::current());

namespace numeric_detail {
// x > 0: 2^(y * log2 x) by the steps of PowerReal; infinite when it overflows. Implementation.
Extended PowerOfPositive(Extended x, Extended y);
// Sine of |x| <= 2^31. Implementation.
Extended Sine(Extended x);
}  // namespace numeric_detail

// The conversions and roundings run for every pixel, so they are defined here to be inlined;
// only the range failures leave the fast path.
inline std::int16_t RoundToInt16(Extended x, Where where) {
  const std::optional<std::int32_t> n = numeric_detail::NearestWithin(x, -32768, 32767);
  if (!n) numeric_detail::RaiseOverflow(where);
  return static_cast<std::int16_t>(*n);
}

inline std::int32_t RoundToInt32(Extended x, Where where) {
  const std::optional<std::int32_t> n =
      numeric_detail::NearestWithin(x, -2147483647 - 1, 2147483647);
  if (!n) numeric_detail::RaiseOverflow(where);
  return *n;
}

inline std::uint16_t ToByteOffset(Extended x, Where where) {
  const std::int32_t v = RoundToInt32(x, where);
  if (v >= 0 && v <= 65535) return static_cast<std::uint16_t>(v);
  if (v >= -32768 && v <= -1) return static_cast<std::uint16_t>(65536 + v);
  numeric_detail::RaiseOverflow(where);
}

inline Extended FloorReal(Extended x) {
  const Extended r = numeric_detail::Nearest(x);
  return r > x ? r - 1 : r;
}

// Below zero through the magnitude, so that -0.5 truncates to -0 as the unit's chop does.
inline Extended TruncateReal(Extended x) { return x >= 0 ? FloorReal(x) : -FloorReal(-x); }

inline Extended AbsReal(Extended x) { return numeric_detail::Abs(x); }

}  // namespace runtime
