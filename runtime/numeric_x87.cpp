// The number model on the x87 unit: its control word, the raw fields of its 80-bit format,
// and sine and the power steps, taken in binary128 (libquadmath) and rounded once to extended.
#include <quadmath.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/numeric.h"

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

ExtendedParts PartsOf(Extended x) {
  // The unit's memory format, little-endian: 8 bytes of significand, then the sign and the
  // 15-bit exponent. Whatever padding follows is never read.
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &x, sizeof bytes);
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  return ExtendedParts{(signExponent & 0x8000) != 0, static_cast<std::uint16_t>(signExponent & 0x7FFF),
                       significand};
}

namespace numeric_detail {

Extended Sine(Extended x) { return sinl(x); }

// The logarithm and the exponential are taken in binary128 and rounded once, which gives the
// correctly rounded extended result of each step.
Extended PowerOfPositive(Extended x, Extended y) {
  const Extended t = static_cast<Extended>(static_cast<__float128>(y) * log2q(static_cast<__float128>(x)));
  if (!std::isfinite(t)) return t;
  const Extended n = Nearest(t);
  const Extended f = t - n;  // exact, in [-0.5, 0.5]
  const Extended pMinus1 = static_cast<Extended>(exp2q(static_cast<__float128>(std::fabs(f))) - 1);
  Extended p = pMinus1 + 1;
  if (f < 0) p = 1 / p;
  if (n > 20000) return std::numeric_limits<Extended>::infinity();
  if (n < -20000) return 0;
  return std::ldexp(p, static_cast<int>(n));
}

}  // namespace numeric_detail
}  // namespace runtime
