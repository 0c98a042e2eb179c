// The number model: rounding ties, offset range and wrap, floor against truncation, integer
// division signs, the random sequence, the powers bit for bit and the x87 mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/numeric.h"
#include "runtime/random_source.h"
#include "runtime/run_error.h"
#include "tests/error_code.h"

namespace {

using runtime::Extended;

// The raw 80-bit pattern of an extended value: the significand and the sign/exponent word.
struct RawExtended {
  std::uint64_t significand;
  std::uint16_t signExponent;
  bool operator==(const RawExtended&) const = default;
};

RawExtended Raw(Extended x) {
  RawExtended raw{};
  std::memcpy(&raw.significand, &x, 8);
  std::memcpy(&raw.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return raw;
}

using testing_support::ErrorOf;

TEST(RoundToInt, TiesGoToTheEvenNeighbour) {
  struct Case {
    Extended x;
    int expected;
  };
  const Case cases[] = {{2.5L, 2},       {3.5L, 4},         {-2.5L, -2},        {0.5L, 0},    {-0.5L, 0},
                        {1.5L, 2},       {2.4999L, 2},      {32767.4L, 32767},  {-32768.5L, -32768},
                        {63 * 0.5L, 32}, {1 * 0.5L, 0},     {137.8125L, 138},   {61.25L, 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(runtime::RoundToInt16(c.x), c.expected);
    EXPECT_EQ(runtime::RoundToInt32(c.x), c.expected);
  }
}

TEST(RoundToInt, OutOfRangeIsOverflow) {
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(32767.5L); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(-32769.0L); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(NAN); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt32(2147483647.5L); }), runtime::kOverflow);
  EXPECT_EQ(runtime::RoundToInt32(-2147483648.4L), -2147483647 - 1);
  EXPECT_EQ(runtime::RoundToInt32(2147483646.5L), 2147483646);
}

TEST(ToByteOffset, AcceptsTheSegmentAndWrapsNegativeOffsets) {
  struct Case {
    Extended x;
    int expected;  // -1: Overflow
  };
  const Case cases[] = {{63999, 63999},   {64000, 64000}, {65535.4L, 65535}, {65535.5L, -1},
                        {-1, 65535},      {-32768, 32768}, {-32768.5L, 32768}, {-32769, -1},
                        {319.5L, 320},    {320.5L, 320},  {0.4L, 0},         {1e12L, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    if (c.expected < 0) {
      EXPECT_EQ(ErrorOf([&] { runtime::ToByteOffset(c.x); }), runtime::kOverflow);
    } else {
      EXPECT_EQ(runtime::ToByteOffset(c.x), c.expected);
    }
  }
}

TEST(WholeNumbers, FloorAndTruncateDifferBelowZero) {
  EXPECT_EQ(runtime::FloorReal(-0.5L), -1);
  EXPECT_EQ(runtime::TruncateReal(-0.5L), 0);
  EXPECT_EQ(runtime::FloorReal(2.999L), 2);
  EXPECT_EQ(runtime::TruncateReal(-2.999L), -2);
  EXPECT_EQ(runtime::FloorReal(7), 7);
  // The flame seed: just below 1 times 127 floors to 126, never 127.
  const Extended justBelowOne = static_cast<Extended>(16777215) / 16777216;
  EXPECT_EQ(runtime::FloorReal(justBelowOne * 127), 126);
}

TEST(Sine, ClosestScrollerCaseTruncatesTowardZero) {
  const Extended s = runtime::SineReal(11) * 3;
  EXPECT_LT(s, -2.9999L);
  EXPECT_EQ(runtime::TruncateReal(s), -2);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(4294967296.0L); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(INFINITY); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(2147483648.0L); }), 0);
}

TEST(Power, SquaresOfTheRingRadiiAreJustBelowTheWholeNumber) {
  // Expected values formed at run time, so no build-time folding is involved.
  volatile int fifty = 50, forty = 40;
  const Extended outer = runtime::PowerReal(fifty, 2);
  const Extended inner = runtime::PowerReal(forty, 2);
  EXPECT_EQ(Raw(outer), (RawExtended{0x9C3FFFFFFFFFFFFEull, 0x400A}));
  EXPECT_EQ(Raw(inner), (RawExtended{0xC7FFFFFFFFFFFFFFull, 0x4009}));
  EXPECT_EQ(outer, 2500 - std::ldexp(Extended(1), -51));
  EXPECT_EQ(inner, 1600 - std::ldexp(Extended(1), -53));
  // What the ring test relies on: 2499 and 1600 pass, 2500 fails.
  EXPECT_TRUE(Extended(2499.0f) < outer && !(Extended(2500.0f) < outer));
  EXPECT_TRUE(Extended(1600.0f) > inner && !(Extended(1599.0f) > inner));
  // Asking again gives the same bits.
  EXPECT_EQ(Raw(runtime::PowerReal(fifty, 2)), Raw(outer));
}

TEST(Power, DomainAndSpecialBases) {
  EXPECT_EQ(runtime::PowerReal(2, 10), 1024);
  EXPECT_EQ(runtime::PowerReal(0, 3), 0);
  EXPECT_EQ(runtime::PowerReal(5, 0), 1);
  EXPECT_NEAR(static_cast<double>(runtime::PowerReal(-2, 3)), -8.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(runtime::PowerReal(4, 0.5L)), 2.0, 1e-15);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(-2, 0.5L); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(0, -1); }), runtime::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(10, 6000); }), runtime::kOverflow);
}

TEST(IntegerDivision, SignsFollowTheDividend) {
  struct Case {
    int a, b, quotient, remainder;
  };
  const Case cases[] = {{-38, 113, 0, -38}, {-113, 113, -1, 0}, {7, -2, -3, 1}, {-7, 2, -3, -1},
                        {-7, 4, -1, -3},    {255, 4, 63, 3},    {113, 113, 1, 0}, {-2147483647 - 1, 1, -2147483647 - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(runtime::QuotientInt32(c.a, c.b), c.quotient);
    EXPECT_EQ(runtime::RemainderInt32(c.a, c.b), c.remainder);
  }
  EXPECT_EQ(ErrorOf([] { runtime::QuotientInt32(1, 0); }), runtime::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { runtime::RemainderInt32(1, 0); }), runtime::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { runtime::QuotientInt32(-2147483647 - 1, -1); }), runtime::kDivisionByZero);
  EXPECT_EQ(runtime::RemainderInt32(-2147483647 - 1, -1), 0);
}

TEST(Random, FirstEightDrawsAndStates) {
  runtime::RandomSource random;
  EXPECT_EQ(random.randomState, 327680u);
  const std::uint32_t states[] = {11837123, 8949370, 9722709, 4858052, 5065847, 12997982, 235177, 12762824};
  const float results[] = {0.7055475f, 0.5334240f, 0.5795186f, 0.2895625f,
                           0.3019480f, 0.7747401f, 0.01401764f, 0.7607236f};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    const float r = random.NextRandom();
    EXPECT_EQ(random.randomState, states[i]);
    // Exact: the draw is state / 2^24, and the table's values are that to 7 digits.
    EXPECT_EQ(r, std::ldexp(static_cast<float>(states[i]), -24));
    EXPECT_NEAR(r, results[i], 5e-8);
  }
  random.randomState = 0;
  random.NextRandom();
  EXPECT_EQ(random.randomState, 12820163u);
}

TEST(FloatingPointMode, SixtyFourBitPrecisionRoundToNearest) {
  ASSERT_TRUE(runtime::SetFloatingPointMode());
  const std::uint16_t word = runtime::FloatingPointControlWord();
  EXPECT_EQ((word >> 8) & 3, 3) << "precision control";
  EXPECT_EQ((word >> 10) & 3, 0) << "rounding control";
  // In 64-bit precision 1 + 2^-63 is representable; in 53-bit it would round to 1.
  volatile Extended one = 1;
  volatile Extended tiny = std::ldexp(Extended(1), -63);
  EXPECT_NE(one + tiny, one);
}

}  // namespace
