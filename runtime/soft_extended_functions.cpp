// Sine, y x log2(x) and 2^x - 1 for the software extended type. Each is evaluated in the
// 128-bit working form, whose few truncation errors stay 60 bits below the last place of an
// extended result, and rounded once at the end, so the results are the correctly rounded
// extended values (short of an exact result lying within 2^-120 of a halfway point).
#include <array>
#include <bit>
#include <cstdint>

#include "runtime/soft_extended.h"
#include "runtime/soft_extended_wide.h"

namespace runtime {
namespace {

using soft_detail::FromInteger;
using soft_detail::Make128;
using soft_detail::U128;
using soft_detail::Wide;

constexpr Wide kOne{false, 0, U128{1} << 127};
// pi / 2, ln 2 and 2 / ln 2 truncated to 128 bits.
constexpr Wide kHalfPi{false, 0, Make128(0xC90FDAA22168C234u, 0xC4C6628B80DC1CD1u)};
constexpr Wide kLn2{false, -1, Make128(0xB17217F7D1CF79ABu, 0xC9E3B39803F2F6AFu)};
constexpr Wide kTwoOverLn2{false, 1, Make128(0xB8AA3B295C17F0BBu, 0xBE87FED0691D3E88u)};
// 2 / pi x 2^320, truncated, least significant word first: enough bits that the reduced
// argument of any x up to 2^31 keeps 128 correct bits after the cancellation.
constexpr std::array<std::uint64_t, 5> kTwoOverPi = {0x424DD2E0B7246E3Au, 0xFE5163ABDEBBC561u,
                                                     0xDB6295993C439041u, 0xFC2757D1F534DDC0u,
                                                     0xA2F9836E4E441529u};

// Series coefficients, computed by the compiler in the working form.
template <std::size_t N, typename Term>
constexpr std::array<Wide, N> Coefficients(Term term) {
  std::array<Wide, N> c{};
  for (std::size_t k = 0; k < N; ++k) c[k] = term(static_cast<int>(k));
  return c;
}

constexpr Wide Factorial(int n) {
  Wide f = kOne;
  for (int i = 2; i <= n; ++i) f = soft_detail::Mul(f, FromInteger(false, static_cast<U128>(i), 0));
  return f;
}

constexpr Wide Alternating(int k, Wide w) { return (k % 2 == 0) ? w : soft_detail::Negated(w); }

// sin(r) = r x sum (-1)^k u^k / (2k + 1)! and cos(r) = sum (-1)^k u^k / (2k)! with u = r^2 <=
// (pi/4)^2: the 18th terms lie below 2^-135.
constexpr auto kSine = Coefficients<18>(
    [](int k) { return Alternating(k, soft_detail::Div(kOne, Factorial(2 * k + 1))); });
constexpr auto kCosine = Coefficients<18>(
    [](int k) { return Alternating(k, soft_detail::Div(kOne, Factorial(2 * k))); });
// atanh(s) = s x sum u^k / (2k + 1) with u = s^2 <= 0.0295: the 26th term lies below 2^-130.
constexpr auto kAtanh = Coefficients<27>([](int k) {
  return soft_detail::Div(kOne, FromInteger(false, static_cast<U128>(2 * k + 1), 0));
});
// e^z - 1 = z x sum z^k / (k + 1)! for |z| <= ln 2: the 33rd term lies below 2^-129.
constexpr auto kExpMinus1 =
    Coefficients<34>([](int k) { return soft_detail::Div(kOne, Factorial(k + 1)); });

template <std::size_t N>
Wide Horner(const std::array<Wide, N>& c, Wide u) {
  Wide p = c[N - 1];
  for (std::size_t k = N - 1; k-- > 0;) p = soft_detail::Add(soft_detail::Mul(p, u), c[k]);
  return p;
}

// x = m x 2^(exponent - 63) with 2^-1 <= x <= 2^31, reduced modulo pi/2: the nearest quadrant
// and the remainder r in [-pi/4, pi/4]. x x 2/pi is formed exactly from the 320 bits of the
// constant, as a 384-bit fixed-point number, so that no rounding happens before the
// remainder's leading bits are found.
struct Reduced {
  int quadrant;
  Wide remainder;
};

Reduced ReduceByHalfPi(std::uint64_t m, int exponent) {
  std::array<std::uint64_t, 6> product{};
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < kTwoOverPi.size(); ++i) {
    const U128 p = U128{m} * kTwoOverPi[i] + carry;
    product[i] = static_cast<std::uint64_t>(p);
    carry = static_cast<std::uint64_t>(p >> 64);
  }
  product[5] = carry;
  const auto bit = [&](int i) -> unsigned { return (product[i / 64] >> (i % 64)) & 1; };
  // The binary point lies `fraction` bits up: x x 2/pi = product x 2^-fraction, and the two
  // bits above it count the quadrant.
  const int fraction = 383 - exponent;
  int quadrant = static_cast<int>((fraction < 384 ? bit(fraction) : 0) |
                                  (fraction + 1 < 384 ? bit(fraction + 1) << 1 : 0));
  // Past the halfway point, the remainder is taken from the next quadrant, as (fraction - 1).
  const bool upper = bit(fraction - 1) != 0;
  if (upper) {
    quadrant = (quadrant + 1) & 3;
    bool borrow = true;  // two's complement: invert and add one
    for (std::uint64_t& word : product) {
      word = ~word + (borrow ? 1 : 0);
      borrow = borrow && word == 0;
    }
  }
  // Keep the bits below the point.
  for (int i = 0; i < 6; ++i) {
    const int below = fraction - 64 * i;
    if (below <= 0)
      product[i] = 0;
    else if (below < 64)
      product[i] &= (std::uint64_t{1} << below) - 1;
  }
  int word = 5;
  while (word >= 0 && product[word] == 0) --word;
  if (word < 0) return {quadrant, Wide{}};
  const int top = 64 * word + 63 - std::countl_zero(product[word]);
  // The 128 bits from the leading one down, and a sticky bit for any below them.
  const int low = top - 127;
  const auto at = [&](int i) { return i >= 0 && i < 6 ? product[i] : std::uint64_t{0}; };
  U128 significand;
  bool sticky = false;
  if (low >= 0) {
    const int w = low / 64, shift = low % 64;
    const U128 lower = Make128(at(w + 1), at(w));
    significand = shift == 0 ? lower : (lower >> shift) | (U128{at(w + 2)} << (128 - shift));
    for (int i = 0; i < w; ++i) sticky = sticky || product[i] != 0;
    sticky = sticky || (shift != 0 && (at(w) << (64 - shift)) != 0);
  } else {
    significand = Make128(at(1), at(0)) << -low;
  }
  const Wide part{upper, top - fraction, significand | (sticky ? 1 : 0)};
  return {quadrant, soft_detail::Mul(part, kHalfPi)};
}

}  // namespace

SoftExtended SineOf(SoftExtended x) {
  if (x.IsNan() || (x.BiasedExponent() != 0 && (x.significand >> 63) == 0))
    return Add(x, x);  // NaN rules
  if (x.IsInfinity() || x.BiasedExponent() > 16383 + 31 ||
      (x.BiasedExponent() == 16383 + 31 && x.significand != 0x8000000000000000u)) {
    soft_detail::Raise(kSoftInvalid);
    return kSoftIndefinite;
  }
  if (x.IsZero()) return x;
  if (x.BiasedExponent() == 0) soft_detail::Raise(kSoftDenormalOperand);
  Wide w = soft_detail::Unpack(x);
  const bool negative = w.negative;
  w.negative = false;
  Reduced reduced{0, w};
  if (w.exponent >= -1) reduced = ReduceByHalfPi(soft_detail::High(w.significand), w.exponent);
  const Wide r = reduced.remainder;
  const Wide u = soft_detail::Mul(r, r);
  Wide result =
      (reduced.quadrant & 1) == 0 ? soft_detail::Mul(r, Horner(kSine, u)) : Horner(kCosine, u);
  if ((reduced.quadrant >= 2) != negative) result = soft_detail::Negated(result);
  return soft_detail::RoundToExtended(result);
}

SoftExtended YLog2X(SoftExtended y, SoftExtended x) {
  if (x.IsNan() || y.IsNan() || (x.BiasedExponent() != 0 && (x.significand >> 63) == 0) ||
      (y.BiasedExponent() != 0 && (y.significand >> 63) == 0)) {
    return Add(x, y);  // NaN rules
  }
  if (x.Negative() && !x.IsZero()) {
    soft_detail::Raise(kSoftInvalid);
    return kSoftIndefinite;
  }
  if (x.IsZero() || x.IsInfinity() || y.IsInfinity()) {
    // log2 0 = -inf and log2 inf = +inf, times y; a zero factor against an infinite one is
    // invalid.
    const SoftExtended log = x.IsZero()       ? SoftExtended::FromBits(0xFFFF, 0x8000000000000000u)
                             : x.IsInfinity() ? SoftExtended::FromBits(0x7FFF, 0x8000000000000000u)
                                              : YLog2X(FromInt32(1), x);
    if (x.IsZero() && !y.IsZero() && !y.IsInfinity()) soft_detail::Raise(kSoftDivideByZero);
    return Multiply(y, log);
  }
  if (x.BiasedExponent() == 0 || y.BiasedExponent() == 0) {
    if (!y.IsZero()) soft_detail::Raise(kSoftDenormalOperand);
  }
  const Wide wx = soft_detail::Unpack(x);
  // x = m x 2^e with m in [sqrt(1/2), sqrt(2)), so that log2 m is small and its series short.
  const bool high = soft_detail::High(wx.significand) > 0xB504F333F9DE6484u;  // sqrt(2) x 2^63
  const Wide m{false, high ? -1 : 0, wx.significand};
  const std::int32_t e = wx.exponent + (high ? 1 : 0);
  // log2 m = 2 / ln 2 x atanh(s) with s = (m - 1) / (m + 1), both exact before the division.
  const Wide s = soft_detail::Div(soft_detail::Sub(m, kOne), soft_detail::Add(m, kOne));
  const Wide logM =
      s.IsZero() ? s
                 : soft_detail::Mul(soft_detail::Mul(s, Horner(kAtanh, soft_detail::Mul(s, s))),
                                    kTwoOverLn2);
  const Wide log = soft_detail::Add(
      FromInteger(e < 0, static_cast<U128>(e < 0 ? -std::int64_t{e} : e), 0), logM);
  return soft_detail::RoundToExtended(soft_detail::Mul(soft_detail::Unpack(y), log));
}

SoftExtended Exp2Minus1(SoftExtended x) {
  if (x.IsNan() || (x.BiasedExponent() != 0 && (x.significand >> 63) == 0))
    return Add(x, x);  // NaN rules
  if (x.IsInfinity() || x.BiasedExponent() > 16383 ||
      (x.BiasedExponent() == 16383 && x.significand != 0x8000000000000000u)) {
    soft_detail::Raise(kSoftInvalid);
    return kSoftIndefinite;
  }
  if (x.IsZero()) return x;
  if (x.BiasedExponent() == 0) soft_detail::Raise(kSoftDenormalOperand);
  const Wide z = soft_detail::Mul(soft_detail::Unpack(x), kLn2);
  return soft_detail::RoundToExtended(soft_detail::Mul(z, Horner(kExpMinus1, z)));
}

SoftExtended PowerOfPositive(SoftExtended x, SoftExtended y) {
  const SoftExtended t = YLog2X(y, x);
  if (t.BiasedExponent() == 0x7FFF) return t;
  const SoftExtended n = RoundToWhole(t, Rounding::kNearestEven);
  const SoftExtended f = Subtract(t, n);  // exact, in [-1/2, 1/2]
  const SoftExtended one = FromInt32(1);
  SoftExtended p = Add(Exp2Minus1(Absolute(f)), one);
  if (f.Negative() && !f.IsZero()) p = Divide(one, p);
  // Beyond 2^+-40000 every result has overflowed or underflowed already.
  const SoftExtended limit = FromInt32(40000);
  const std::int32_t exponent = Compare(Absolute(n), limit) == std::partial_ordering::greater
                                    ? (n.Negative() ? -40000 : 40000)
                                    : ToInt32(n);
  return Scale(p, exponent);
}

}  // namespace runtime
