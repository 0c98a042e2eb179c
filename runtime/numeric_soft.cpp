// The number model on the software extended type: the fields of a value, the mode (which the
// type always computes in), and sine and the power steps.
#include <ostream>

#include "runtime/numeric.h"
#include "runtime/soft_extended.h"

namespace runtime {

// The software type knows only the program's mode: 64-bit precision, round to nearest,
// exceptions masked. There is nothing to set.
bool SetFloatingPointMode() { return true; }

bool ExtendedPrecisionHolds() {
  // 1 + 2^-63 needs every bit of the 64-bit significand.
  const Extended tiny(SoftExtended::FromBits(16383 - 63, 0x8000000000000000u));
  return Extended(1) + tiny != Extended(1);
}

ExtendedParts PartsOf(Extended x) {
  const SoftExtended bits = x.Bits();
  return ExtendedParts{bits.Negative(), static_cast<std::uint16_t>(bits.BiasedExponent()),
                       bits.significand};
}

std::ostream& operator<<(std::ostream& out, Extended x) { return out << ToDouble(x.Bits()); }

namespace numeric_detail {

Extended Sine(Extended x) { return Extended(SineOf(x.Bits())); }

Extended PowerOfPositive(Extended x, Extended y) {
  return Extended(runtime::PowerOfPositive(x.Bits(), y.Bits()));
}

}  // namespace numeric_detail
}  // namespace runtime
