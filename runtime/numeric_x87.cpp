// The number model on the x87 unit: its control word and the raw fields of its 80-bit format.
// Sine and the power steps are the software type's, correctly rounded, so that this build and
// the software one compute the same bits (the unit's own fsin is not correctly rounded).
#include <cstring>

#include "runtime/numeric.h"
#include "runtime/soft_extended.h"

namespace runtime {
namespace {

// 64-bit precision control (bits 8-9 = 11), round to nearest (bits 10-11 = 00), all six
// exception masks set (bits 0-5), bit 6 reserved as 1.
constexpr std::uint16_t kControlWord = 0x037F;
constexpr std::uint16_t kModeBits = 0x0F3F;

}  // namespace

std::uint16_t FloatingPointControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

bool SetFloatingPointMode() {
  std::uint16_t word = kControlWord;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
  return (FloatingPointControlWord() & kModeBits) == (kControlWord & kModeBits);
}

bool ExtendedPrecisionHolds() {
  // Read through volatile so that the sum is the unit's, at run time, in its current mode.
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-63L;
  const long double sum = one + tiny;
  return sum != 1.0L;
}

ExtendedParts PartsOf(Extended x) {
  // The unit's memory format, little-endian: 8 bytes of significand, then the sign and the
  // 15-bit exponent. Whatever padding follows is never read.
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &x, sizeof bytes);
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  return ExtendedParts{(signExponent & 0x8000) != 0,
                       static_cast<std::uint16_t>(signExponent & 0x7FFF), significand};
}

namespace numeric_detail {
namespace {

// The unit's memory format is the software type's: 8 bytes of significand, then the sign and
// exponent word.
SoftExtended ToSoft(Extended x) {
  SoftExtended soft;
  std::memcpy(&soft.significand, &x, sizeof soft.significand);
  std::memcpy(&soft.signExponent, reinterpret_cast<const char*>(&x) + sizeof soft.significand,
              sizeof soft.signExponent);
  return soft;
}

Extended FromSoft(SoftExtended soft) {
  Extended x = 0;
  std::memcpy(&x, &soft.significand, sizeof soft.significand);
  std::memcpy(reinterpret_cast<char*>(&x) + sizeof soft.significand, &soft.signExponent,
              sizeof soft.signExponent);
  return x;
}

}  // namespace

Extended Sine(Extended x) { return FromSoft(SineOf(ToSoft(x))); }

Extended PowerOfPositive(Extended x, Extended y) {
  return FromSoft(runtime::PowerOfPositive(ToSoft(x), ToSoft(y)));
}

}  // namespace numeric_detail
}  // namespace runtime
