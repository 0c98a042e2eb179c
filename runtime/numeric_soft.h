// The number model on the software extended type: Extended is the 80-bit format computed in
// software (runtime/soft_extended.h), operation for operation what the x87 unit gives in the
// program's mode. Used wherever long double is not the x87 format, and on x86-64 when the
// build asks for it. Included only by runtime/numeric.h.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "runtime/soft_extended.h"

namespace runtime {

// What computes Extended, as the program's messages name it.
inline constexpr std::string_view kNumberUnitName = "the software extended type";

class Extended {
 public:
  constexpr Extended() = default;
  // Every integer of up to 32 bits, exactly.
  template <std::integral Integer>
  requires(sizeof(Integer) <= 4) Extended(Integer n) : bits(FromInteger(n)) {}
  // Singles and doubles widen exactly, as they do to the unit's long double.
  Extended(float x) : bits(FromSingle(x)) {}
  Extended(double x) : bits(FromDouble(x)) {}
  explicit constexpr Extended(SoftExtended pattern) : bits(pattern) {}

  constexpr SoftExtended Bits() const { return bits; }

  friend Extended operator+(Extended a, Extended b) { return Extended(Add(a.bits, b.bits)); }
  friend Extended operator-(Extended a, Extended b) { return Extended(Subtract(a.bits, b.bits)); }
  friend Extended operator*(Extended a, Extended b) { return Extended(Multiply(a.bits, b.bits)); }
  friend Extended operator/(Extended a, Extended b) { return Extended(Divide(a.bits, b.bits)); }
  friend Extended operator-(Extended a) { return Extended(Negate(a.bits)); }
  friend bool operator==(Extended a, Extended b) { return Compare(a.bits, b.bits) == 0; }
  friend std::partial_ordering operator<=>(Extended a, Extended b) {
    return Compare(a.bits, b.bits);
  }

 private:
  template <typename Integer>
  static SoftExtended FromInteger(Integer n) {
    if constexpr (std::is_unsigned_v<Integer> && sizeof(Integer) == 4) {
      // Beyond the int32 range: the two halves, each exact, and their exact sum.
      return Add(Multiply(FromInt32(static_cast<std::int32_t>(n >> 16)), FromInt32(65536)),
                 FromInt32(static_cast<std::int32_t>(n & 0xFFFF)));
    } else {
      return FromInt32(n);
    }
  }

  SoftExtended bits;  // +0
};

// The operators also serve values that convert to Extended (a Single, an integer): these
// declarations make the hidden friends visible to them.
Extended operator+(Extended a, Extended b);
Extended operator-(Extended a, Extended b);
Extended operator*(Extended a, Extended b);
Extended operator/(Extended a, Extended b);
Extended operator-(Extended a);
bool operator==(Extended a, Extended b);
std::partial_ordering operator<=>(Extended a, Extended b);

// For messages: the value to double precision.
std::ostream& operator<<(std::ostream& out, Extended x);

namespace numeric_detail {

[[gnu::always_inline]] inline Extended Widen(float s) { return Extended(FromSingle(s)); }
[[gnu::always_inline]] inline float Narrow(Extended x) { return ToSingle(x.Bits()); }
[[gnu::always_inline]] inline Extended Nearest(Extended x) {
  return Extended(RoundToWhole(x.Bits(), Rounding::kNearestEven));
}
[[gnu::always_inline]] inline std::int32_t ToInt32(Extended whole) {
  return runtime::ToInt32(whole.Bits());
}
// A value of magnitude 1 to 2^63 is rounded once, from its bits, and its range checked on the
// integer; the rest (zero, below 1, beyond, not a number) through Nearest and the comparisons.
// Both raise inexact when the rounding is inexact.
[[gnu::always_inline]] inline std::optional<std::int32_t> NearestWithin(Extended x,
                                                                        std::int32_t low,
                                                                        std::int32_t high) {
  const SoftExtended a = x.Bits();
  if (soft_detail::HasFastWhole(a)) {
    const soft_detail::Whole whole = soft_detail::WholeOfNormal(a, Rounding::kNearestEven);
    if (whole.magnitude <= 0x80000000u) {
      const auto magnitude = static_cast<std::int64_t>(whole.magnitude);
      const std::int64_t n = a.Negative() ? -magnitude : magnitude;
      if (n >= low && n <= high) {
        if (whole.inexact) soft_detail::Raise(kSoftInexact);
        return static_cast<std::int32_t>(n);
      }
    }
  }
  const Extended r = Nearest(x);
  if (!(r >= low && r <= high)) return std::nullopt;
  return ToInt32(r);
}
[[gnu::always_inline]] inline Extended Abs(Extended x) { return Extended(Absolute(x.Bits())); }
[[gnu::always_inline]] inline bool IsFinite(Extended x) {
  return x.Bits().BiasedExponent() != 0x7FFF;
}

}  // namespace numeric_detail
}  // namespace runtime
