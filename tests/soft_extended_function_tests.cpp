// Sine, y x log2(x), 2^x - 1 and the power built from them, against MPFR: every result must be
// the correctly rounded extended value (64-bit significand, to nearest, ties to even). The
// arguments are the ones the intro uses and thousands of random ones, with a fixed seed.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <stdint.h>  // before mpfr.h, for its intmax_t functions

#include <cstdio>
#include <random>
#include <string>

#include "runtime/soft_extended.h"
#include "tests/soft_extended_text.h"

namespace {

using runtime::SoftExtended;

using testing_support::Hex;

// An MPFR number of a given precision, freed on leaving the scope.
class Real {
 public:
  explicit Real(mpfr_prec_t precision = 256) { mpfr_init2(value_, precision); }
  ~Real() { mpfr_clear(value_); }
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// Exact: an extended value has 64 significant bits.
void Set(mpfr_ptr r, SoftExtended x) {
  const int biased = x.BiasedExponent();
  mpfr_set_uj_2exp(r, x.significand, (biased == 0 ? 1 : biased) - 16383 - 63, MPFR_RNDN);
  if (x.Negative()) mpfr_neg(r, r, MPFR_RNDN);
}

// A 64-bit-precision MPFR value as the extended pattern it is (normal range only).
SoftExtended Get(mpfr_ptr r) {
  if (mpfr_zero_p(r))
    return SoftExtended::FromBits(static_cast<std::uint16_t>(mpfr_signbit(r) ? 0x8000 : 0), 0);
  Real m(64);
  const mpfr_exp_t e = mpfr_get_exp(r);  // r = m x 2^e with m in [1/2, 1)
  mpfr_abs(m.get(), r, MPFR_RNDN);
  mpfr_mul_2si(m.get(), m.get(), 64 - e, MPFR_RNDN);
  const auto significand = static_cast<std::uint64_t>(mpfr_get_uj(m.get(), MPFR_RNDN));
  const int biased = static_cast<int>(e - 1 + 16383);
  return SoftExtended::FromBits(static_cast<std::uint16_t>((mpfr_signbit(r) ? 0x8000 : 0) | biased),
                                significand);
}

SoftExtended FromLong(long v) { return runtime::FromInt32(static_cast<std::int32_t>(v)); }

SoftExtended ReferenceSine(SoftExtended x) {
  Real a, r(64);
  Set(a.get(), x);
  mpfr_sin(r.get(), a.get(), MPFR_RNDN);
  return Get(r.get());
}

// log2 x to 256 bits, then the product with y rounded once to 64 bits.
SoftExtended ReferenceYLog2X(SoftExtended y, SoftExtended x) {
  Real a, b, log, r(64);
  Set(a.get(), x);
  Set(b.get(), y);
  mpfr_log2(log.get(), a.get(), MPFR_RNDN);
  mpfr_mul(r.get(), b.get(), log.get(), MPFR_RNDN);
  return Get(r.get());
}

SoftExtended ReferenceExp2Minus1(SoftExtended x) {
  Real a, r(64);
  Set(a.get(), x);
  mpfr_exp2m1(r.get(), a.get(), MPFR_RNDN);
  return Get(r.get());
}

// The power's steps, each correctly rounded by MPFR.
SoftExtended ReferencePower(SoftExtended x, SoftExtended y) {
  Real t(64), n(64), f(64), p(64);
  Set(t.get(), ReferenceYLog2X(y, x));
  mpfr_rint(n.get(), t.get(), MPFR_RNDN);
  mpfr_sub(f.get(), t.get(), n.get(), MPFR_RNDN);  // exact
  Real absF(64);
  mpfr_abs(absF.get(), f.get(), MPFR_RNDN);
  mpfr_exp2m1(p.get(), absF.get(), MPFR_RNDN);
  mpfr_add_ui(p.get(), p.get(), 1, MPFR_RNDN);
  if (mpfr_sgn(f.get()) < 0) mpfr_ui_div(p.get(), 1, p.get(), MPFR_RNDN);
  mpfr_mul_2si(p.get(), p.get(), mpfr_get_si(n.get(), MPFR_RNDN), MPFR_RNDN);
  return Get(p.get());
}

// A random extended value with |x| in [2^low, 2^high), both signs, and every significand.
SoftExtended RandomIn(std::mt19937_64& random, int low, int high) {
  const int exponent = low + static_cast<int>(random() % static_cast<unsigned>(high - low));
  const std::uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
  return SoftExtended::FromBits(sign | static_cast<std::uint16_t>(16383 + exponent),
                                random() | 0x8000000000000000u);
}

TEST(SoftExtendedFunctions, SineOfEveryScrollerArgumentIsCorrectlyRounded) {
  for (int i = 0; i <= 39; ++i) {
    const SoftExtended x = runtime::Divide(FromLong(i), FromLong(3));
    SCOPED_TRACE(i);
    EXPECT_EQ(Hex(runtime::SineOf(x)), Hex(ReferenceSine(x)));
  }
}

TEST(SoftExtendedFunctions, SineOfRandomArgumentsIsCorrectlyRounded) {
  std::mt19937_64 random(11);
  int wrong = 0;
  for (int i = 0; i < 30000; ++i) {
    // Small arguments, ordinary ones, large ones up to 2^31, and ones next to multiples of
    // pi/2, where the reduction cancels the most.
    SoftExtended x = RandomIn(random, i % 3 == 0 ? -70 : -2, i % 3 == 2 ? 31 : 4);
    if (i % 5 == 4) {
      Real k, halfPi, m(64);
      mpfr_const_pi(halfPi.get(), MPFR_RNDN);
      mpfr_div_2ui(halfPi.get(), halfPi.get(), 1, MPFR_RNDN);
      mpfr_mul_ui(m.get(), halfPi.get(), 1 + random() % 1000000000, MPFR_RNDN);
      x = Get(m.get());
      x.significand += random() % 5 - 2;
    }
    const SoftExtended got = runtime::SineOf(x);
    const SoftExtended want = ReferenceSine(x);
    if (!(got == want) && ++wrong <= 5)
      ADD_FAILURE() << "sin " << Hex(x) << ": " << Hex(got) << ", want " << Hex(want);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SoftExtendedFunctions, YLog2XAndExp2Minus1AreCorrectlyRounded) {
  std::mt19937_64 random(12);
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    SoftExtended x = RandomIn(random, -16000, 16000);
    if (i % 2 == 0) x = RandomIn(random, -3, 3);  // near 1, where log2 x is small
    x.signExponent &= 0x7FFF;
    const SoftExtended y = RandomIn(random, -20, 20);
    const SoftExtended got = runtime::YLog2X(y, x);
    const SoftExtended want = ReferenceYLog2X(y, x);
    if (!(got == want) && ++wrong <= 5)
      ADD_FAILURE() << "ylog2x " << Hex(y) << " " << Hex(x) << ": " << Hex(got) << ", want "
                    << Hex(want);

    const SoftExtended f = RandomIn(random, i % 4 == 0 ? -64 : -8, 0);
    const SoftExtended gotExp = runtime::Exp2Minus1(f);
    const SoftExtended wantExp = ReferenceExp2Minus1(f);
    if (!(gotExp == wantExp) && ++wrong <= 5)
      ADD_FAILURE() << "exp2m1 " << Hex(f) << ": " << Hex(gotExp) << ", want " << Hex(wantExp);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SoftExtendedFunctions, PowersFollowTheirCorrectlyRoundedSteps) {
  // The ring card's squares: two units and one unit in the last place below the true value.
  struct Case {
    long base;
    SoftExtended expected;
  };
  const Case cards[] = {{50, SoftExtended::FromBits(0x400A, 0x9C3FFFFFFFFFFFFEu)},   // 2500 - 2^-51
                        {40, SoftExtended::FromBits(0x4009, 0xC7FFFFFFFFFFFFFFu)}};  // 1600 - 2^-53
  for (const Case& c : cards) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(Hex(runtime::PowerOfPositive(FromLong(c.base), FromLong(2))), Hex(c.expected));
    EXPECT_EQ(Hex(ReferencePower(FromLong(c.base), FromLong(2))), Hex(c.expected));
  }
  std::mt19937_64 random(13);
  int wrong = 0;
  for (int i = 0; i < 5000; ++i) {
    SoftExtended x = RandomIn(random, -10, 10);
    x.signExponent &= 0x7FFF;
    const SoftExtended y = RandomIn(random, -4, 8);
    const SoftExtended got = runtime::PowerOfPositive(x, y);
    const SoftExtended want = ReferencePower(x, y);
    if (!(got == want) && ++wrong <= 5)
      ADD_FAILURE() << "pow " << Hex(x) << " " << Hex(y) << ": " << Hex(got) << ", want "
                    << Hex(want);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
