// The number model: the rounding of a store, the comparisons of singles, rounding ties, offset
// range and wrap, floor against truncation, the counting step, integer division signs, the random
// sequence, the powers bit for bit, the memo of powers and the x87 mode.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "runtime/numeric.h"
#include "runtime/numeric_shortcuts.h"
#include "runtime/random_source.h"
#include "runtime/run_error.h"
#include "tests/error_code.h"
#include "tests/number_helpers.h"

namespace {

using runtime::Extended;
using runtime::ExtendedParts;
using runtime::PartsOf;
using runtime::Single;
using testing_support::ErrorOf;
using testing_support::Infinity;
using testing_support::NotANumber;
using testing_support::Ratio;
using testing_support::TwoToThe;

TEST(Single, StoringRoundsOnceToNearestWithTiesToEven) {
  struct Case {
    const char* what;
    Extended stored;
    Extended expected;
  };
  const Extended ulp = TwoToThe(-23);  // of a single in [1, 2)
  const Case cases[] = {
      {"exact", 1 + ulp, 1 + ulp},
      {"tie, down to even", 1 + ulp / 2, 1},
      {"tie, up to even", 1 + 3 * ulp / 2, 1 + 2 * ulp},
      {"below the tie", 1 + ulp / 2 - TwoToThe(-60), 1},
      // Through a double this would first round to the tie and then down to 1.
      {"just above the tie", 1 + ulp / 2 + TwoToThe(-60), 1 + ulp},
      {"negative tie", -(1 + ulp / 2), -1},
      {"a third", Ratio(1, 3), Ratio(11184811, 33554432)},
      {"whole beyond 2^24", Extended(16777217), 16777216},
      {"whole beyond 2^24, up to even", Extended(16777219), 16777220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Single s = c.stored;
    EXPECT_EQ(Extended(s), c.expected);
    Single assigned = 0;
    assigned = c.stored;
    EXPECT_EQ(Extended(assigned), c.expected);
  }
  // Integer constants round the same way.
  EXPECT_EQ(Extended(Single(16777217)), 16777216);
  EXPECT_EQ(Extended(Single(16777219)), 16777220);
  EXPECT_EQ(Extended(Single(-16777219)), -16777220);
}

TEST(Single, ReadingWidensExactly) {
  // 0.1f is 0x3DCCCCCD: its 24 bits appear at the top of the 64-bit significand, the rest 0.
  const Single tenth = 0.1f;
  EXPECT_EQ(PartsOf(tenth), (ExtendedParts{false, 0x3FFB, 0xCCCCCD0000000000ull}));
  const Single count = 300;
  EXPECT_EQ(PartsOf(count), (ExtendedParts{false, 0x4007, 0x9600000000000000ull}));
  EXPECT_EQ(PartsOf(Single()), (ExtendedParts{false, 0, 0}));
  // An expression of singles is carried in extended: 0.1f * 3 is not rounded back to single.
  EXPECT_NE(tenth * 3, Extended(Single(tenth * 3)));
}

// A single compared with a single or an integer answers as their exact extended values do,
// by every operator and either way round: integers beyond 2^24 that no single holds, the
// largest integers against the powers of two next to them, the zeros, NaN and the infinities.
TEST(Single, ComparesAsItsExtendedValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const Single singles[] = {0.0f,     -0.0f,   1,           0.5f, -3,       16777216,  0x1p31f,
                            -0x1p31f, 0x1p32f, 0x1p24f + 2, nan,  infinity, -infinity, 0x1p-149f};
  const std::int32_t integers[] = {0, 1, -3, 16777217, 16777215, 2147483647, -2147483647 - 1};
  const auto expectOrderOf = [](const auto& a, const auto& b, Extended ea, Extended eb) {
    EXPECT_EQ(a == b, ea == eb);
    EXPECT_EQ(a != b, ea != eb);
    EXPECT_EQ(a < b, ea < eb);
    EXPECT_EQ(a <= b, ea <= eb);
    EXPECT_EQ(a > b, ea > eb);
    EXPECT_EQ(a >= b, ea >= eb);
  };
  for (const Single& a : singles) {
    for (const Single& b : singles) {
      SCOPED_TRACE(testing::Message() << a.Stored() << " against " << b.Stored());
      expectOrderOf(a, b, Extended(a), Extended(b));
    }
    for (const std::int32_t n : integers) {
      SCOPED_TRACE(testing::Message() << a.Stored() << " against the integer " << n);
      expectOrderOf(a, n, Extended(a), Extended(n));
      expectOrderOf(n, a, Extended(n), Extended(a));
    }
  }
  // Compared as singles, the integers would round to the single next to them.
  EXPECT_LT(Single(16777216), 16777217);
  EXPECT_GT(Single(0x1p31f), 2147483647);
  EXPECT_GT(Single(0x1p32f), 4294967295u);
  EXPECT_LT(Single(-32769), std::int16_t{-32767 - 1});
  EXPECT_EQ(Single(0.0f), Single(-0.0f));
  EXPECT_NE(Single(nan), Single(nan));
}

TEST(RoundToInt, TiesGoToTheEvenNeighbour) {
  struct Case {
    Extended x;
    int expected;
  };
  const Case cases[] = {
      {Ratio(5, 2), 2},         {Ratio(7, 2), 4},           {Ratio(-5, 2), -2},
      {Ratio(1, 2), 0},         {Ratio(-1, 2), 0},          {Ratio(3, 2), 2},
      {Ratio(24999, 10000), 2}, {Ratio(327674, 10), 32767}, {Ratio(-65537, 2), -32768},
      {Extended(63) / 2, 32},   {Ratio(2205, 16), 138},     {Ratio(245, 4), 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    EXPECT_EQ(runtime::RoundToInt16(c.x), c.expected);
    EXPECT_EQ(runtime::RoundToInt32(c.x), c.expected);
  }
}

TEST(RoundToInt, OutOfRangeIsOverflow) {
  const Extended int32Min = -2147483647 - 1;
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(Ratio(65535, 2)); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(-32769); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(NotANumber()); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt32(Extended(2147483647) + Ratio(1, 2)); }),
            runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt32(Infinity()); }), runtime::kOverflow);
  EXPECT_EQ(runtime::RoundToInt32(int32Min - Ratio(2, 5)), -2147483647 - 1);
  EXPECT_EQ(runtime::RoundToInt32(Extended(2147483646) + Ratio(1, 2)), 2147483646);
  // Around the range of a whole number computed from the value's bits (1 to 2^63).
  EXPECT_EQ(runtime::RoundToInt32(int32Min - Ratio(1, 2)), -2147483647 - 1);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt32(TwoToThe(31)); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([&] { runtime::RoundToInt32(int32Min - 1); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt16(TwoToThe(32) + 5); }), runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt32(TwoToThe(63) - TwoToThe(10)); }),
            runtime::kOverflow);
  EXPECT_EQ(ErrorOf([] { runtime::RoundToInt32(-TwoToThe(63)); }), runtime::kOverflow);
  EXPECT_EQ(runtime::RoundToInt16(-Ratio(3, 5)), -1);
  EXPECT_EQ(runtime::RoundToInt16(TwoToThe(-70)), 0);
}

TEST(ToByteOffset, AcceptsTheSegmentAndWrapsNegativeOffsets) {
  struct Case {
    Extended x;
    int expected;  // -1: Overflow
  };
  const Case cases[] = {{63999, 63999},
                        {64000, 64000},
                        {Ratio(655354, 10), 65535},
                        {Ratio(131071, 2), -1},
                        {-1, 65535},
                        {-32768, 32768},
                        {Ratio(-65537, 2), 32768},
                        {-32769, -1},
                        {Ratio(639, 2), 320},
                        {Ratio(641, 2), 320},
                        {Ratio(2, 5), 0},
                        {Extended(1000000) * 1000000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    if (c.expected < 0) {
      EXPECT_EQ(ErrorOf([&] { runtime::ToByteOffset(c.x); }), runtime::kOverflow);
    } else {
      EXPECT_EQ(runtime::ToByteOffset(c.x), c.expected);
    }
  }
}

// A double within so many units of its last place of a value rounds to the single the value
// rounds to unless a midpoint between singles lies that close, or it is outside the singles'
// normal range.
TEST(NarrowsLikeItsValue, RefusesMidpointsWithinTheBoundAndTheEdgesOfTheRange) {
  const double midpoint = 1 + 0x1p-24;  // between 1 and the next single
  const double unit = 0x1p-52;          // of a double in [1, 2)
  struct Case {
    double approximation;
    unsigned ulps;
    bool narrows;
  };
  const Case cases[] = {
      {1, 0, true},
      {1 + 0x1p-23, 8, true},
      {midpoint, 0, false},
      {midpoint + unit, 1, false},
      {midpoint - unit, 1, false},
      {midpoint + 2 * unit, 1, true},
      {midpoint - 2 * unit, 1, true},
      {midpoint + 8 * unit, 8, false},
      {midpoint - 9 * unit, 8, true},
      {-midpoint, 1, false},
      {-(midpoint + 2 * unit), 1, true},
      {0x1p-126, 1, true},
      {0x1.8p-127, 1, false},  // a denormal single
      {0x1.8p126, 1, true},
      {0x1p127, 1, false},
      {0, 1, false},
      {std::numeric_limits<double>::infinity(), 1, false},
      {std::numeric_limits<double>::quiet_NaN(), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.approximation << " within " << c.ulps);
    EXPECT_EQ(runtime::NarrowsLikeItsValue(c.approximation, c.ulps), c.narrows);
  }
}

// The shortcuts' roundings and conversions of doubles: nearest with ties to even (the sign of
// -0.5 kept, the largest values of the range whole), a 16-bit result only within the store's
// range (what rounds past it, NaN and the infinities refused), truncation toward zero, and a
// narrowing only where NarrowsLikeItsValue allows it.
TEST(Shortcuts, RoundAndConvertAsTheStoresDo) {
  namespace shortcut = runtime::shortcut;
  const double infinity = std::numeric_limits<double>::infinity();
  struct Whole {
    double x, nearest;
  };
  for (const Whole& c :
       {Whole{0.5, 0}, Whole{1.5, 2}, Whole{2.5, 2}, Whole{-0.5, -0.0}, Whole{-1.5, -2},
        Whole{-2.5, -2}, Whole{0.49999999999999994, 0}, Whole{0x1p51 - 0.5, 0x1p51},
        Whole{0x1p51 - 1.5, 0x1p51 - 2}, Whole{12345.25, 12345}}) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.x);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(shortcut::NearestWhole(c.x)),
              std::bit_cast<std::uint64_t>(c.nearest));
    if (std::abs(c.x) < 0x1p31) {
      EXPECT_EQ(shortcut::NearestInt32(c.x), static_cast<std::int32_t>(c.nearest));
    }
  }
  struct Int16 {
    double x;
    std::optional<std::int16_t> nearest;
  };
  for (const Int16& c :
       {Int16{32767.4, 32767}, Int16{32767.5, std::nullopt}, Int16{-32768.5, -32768},
        Int16{-32769.5, std::nullopt}, Int16{-0.5, 0}, Int16{65535.9, std::nullopt},
        Int16{1e300, std::nullopt}, Int16{-infinity, std::nullopt},
        Int16{std::numeric_limits<double>::quiet_NaN(), std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << c.x);
    EXPECT_EQ(shortcut::NearestInt16(c.x), c.nearest);
  }
  EXPECT_EQ(shortcut::TruncateToInt32(199.9f), 199);
  EXPECT_EQ(shortcut::TruncateToInt32(-1.5f), -1);
  EXPECT_EQ(shortcut::TruncateToInt32(0.25f), 0);
  EXPECT_EQ(shortcut::ExactProduct(0x1.fffffep0f, 0x1.fffffep0f), 0x1.fffffc000002p1);
  const double midpoint = 1 + 0x1p-24;
  EXPECT_EQ(shortcut::Narrowed(midpoint, 0), std::nullopt);
  EXPECT_EQ(shortcut::Narrowed(midpoint + 0x1p-51, 1), 1 + 0x1p-23f);
  EXPECT_EQ(shortcut::Narrowed(midpoint - 0x1p-51, 1), 1.0f);
  EXPECT_EQ(shortcut::Narrowed(0x1p127, 1), std::nullopt);
}

// A counting loop's step: the counter plus 1, rounded once to single, whether the processor's
// single addition gives it (0, and magnitudes 2^-40 to 2^62) or the extended one: at the
// edges of that range, at ties, beyond 2^24 where a single holds no odd whole numbers, for the
// infinities and NaN, and for a sweep of bit patterns of every exponent against the sum
// computed in extended.
TEST(NextCount, StoresTheCounterPlusOneRoundedOnce) {
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    float counter, next;
  };
  for (const Case& c :
       {Case{0, 1}, Case{-0.0f, 1}, Case{-1, 0}, Case{0.5f, 1.5f}, Case{-0.75f, 0.25f},
        Case{0x1.fffffep-1f, 2}, Case{0x1p24f, 0x1p24f}, Case{0x1p24f + 2, 0x1p24f + 4},
        Case{0x1p-40f, 1}, Case{-0x1p-40f, 1}, Case{0x1p-41f, 1}, Case{0x1p-149f, 1},
        Case{0x1.fffffep61f, 0x1.fffffep61f}, Case{0x1p62f, 0x1p62f}, Case{-0x1p62f, -0x1p62f},
        Case{infinity, infinity}, Case{-infinity, -infinity}, Case{299, 300}}) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.counter);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(runtime::NextCount(c.counter).Stored()),
              std::bit_cast<std::uint32_t>(c.next));
  }
  EXPECT_TRUE(std::isnan(runtime::NextCount(std::numeric_limits<float>::quiet_NaN()).Stored()));
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 0x10003u) {
    const float counter = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (std::isnan(counter)) continue;
    SCOPED_TRACE(testing::Message() << std::hexfloat << counter);
    const Single inExtended = Extended(Single(counter)) + 1;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(runtime::NextCount(counter).Stored()),
              std::bit_cast<std::uint32_t>(inExtended.Stored()));
  }
}

TEST(WholeNumbers, FloorTruncateAndMagnitude) {
  struct Case {
    Extended x;
    Extended floor, truncated, magnitude;
  };
  const Case cases[] = {
      {Ratio(-1, 2), -1, 0, Ratio(1, 2)},
      {Ratio(2999, 1000), 2, 2, Ratio(2999, 1000)},
      {Ratio(-2999, 1000), -3, -2, Ratio(2999, 1000)},
      {7, 7, 7, 7},
      {-7, -7, -7, 7},
      {Ratio(-7, 10), -1, 0, Ratio(7, 10)},
      {Ratio(7, 10), 0, 0, Ratio(7, 10)},
      {TwoToThe(70) + TwoToThe(7), TwoToThe(70) + 128, TwoToThe(70) + 128, TwoToThe(70) + 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    EXPECT_EQ(runtime::FloorReal(c.x), c.floor);
    EXPECT_EQ(runtime::TruncateReal(c.x), c.truncated);
    EXPECT_EQ(runtime::AbsReal(c.x), c.magnitude);
    // Truncating keeps the sign, as the unit's chop does: -0.7 and -0.5 become -0.
    EXPECT_EQ(PartsOf(runtime::TruncateReal(c.x)).negative, c.x < 0);
    EXPECT_FALSE(PartsOf(runtime::AbsReal(c.x)).negative);
  }
  EXPECT_FALSE(PartsOf(runtime::AbsReal(-Extended(0))).negative);
  EXPECT_EQ(runtime::AbsReal(-Infinity()), Infinity());
  // The flame seed: just below 1 times 127 floors to 126, never 127.
  const Extended justBelowOne = Ratio(16777215, 16777216);
  EXPECT_EQ(runtime::FloorReal(justBelowOne * 127), 126);
}

TEST(Sine, ClosestScrollerCaseTruncatesTowardZero) {
  const Extended s = runtime::SineReal(11) * 3;
  EXPECT_LT(s, Ratio(-29999, 10000));
  EXPECT_EQ(runtime::TruncateReal(s), -2);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(TwoToThe(32)); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(TwoToThe(31) + 1); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(Infinity()); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(NotANumber()); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::SineReal(-TwoToThe(31)); }), 0);
}

TEST(Power, SquaresOfTheRingRadiiAreJustBelowTheWholeNumber) {
  const Extended outer = runtime::PowerReal(50, 2);
  const Extended inner = runtime::PowerReal(40, 2);
  EXPECT_EQ(PartsOf(outer), (ExtendedParts{false, 0x400A, 0x9C3FFFFFFFFFFFFEull}));
  EXPECT_EQ(PartsOf(inner), (ExtendedParts{false, 0x4009, 0xC7FFFFFFFFFFFFFFull}));
  EXPECT_EQ(outer, 2500 - TwoToThe(-51));
  EXPECT_EQ(inner, 1600 - TwoToThe(-53));
  // What the ring test relies on: 2499 and 1600 pass, 2500 fails.
  EXPECT_TRUE(Single(2499) < outer && !(Single(2500) < outer));
  EXPECT_TRUE(Single(1600) > inner && !(Single(1599) > inner));
}

TEST(Power, DomainAndSpecialBases) {
  const Extended close = TwoToThe(-48);
  EXPECT_EQ(runtime::PowerReal(2, 10), 1024);
  EXPECT_EQ(runtime::PowerReal(0, 3), 0);
  EXPECT_EQ(runtime::PowerReal(0, 0), 1);
  EXPECT_EQ(runtime::PowerReal(5, 0), 1);
  EXPECT_LT(runtime::AbsReal(runtime::PowerReal(-2, 3) + 8), close);
  EXPECT_LT(runtime::AbsReal(runtime::PowerReal(-2, 4) - 16), close);
  EXPECT_LT(runtime::AbsReal(runtime::PowerReal(4, Ratio(1, 2)) - 2), close);
  EXPECT_LT(runtime::AbsReal(runtime::PowerReal(2, -2) - Ratio(1, 4)), close);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(-2, Ratio(1, 2)); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(NotANumber(), 2); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(0, -1); }), runtime::kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { runtime::PowerReal(10, 6000); }), runtime::kOverflow);
}

TEST(PowerMemo, GivesThePowersBitForBitWhetherKeptOrNot) {
  runtime::PowerMemo memo;
  struct Ask {
    int x, y;
    int computedAfter;  // powers actually computed so far
  };
  // Two entries: a third pair pushes out the oldest, which is then computed again.
  const Ask asks[] = {{50, 2, 1}, {40, 2, 2}, {50, 2, 2}, {40, 2, 2}, {3, 2, 3},
                      {40, 2, 3}, {50, 2, 4}, {3, 2, 4},  {40, 2, 5}};
  for (const Ask& ask : asks) {
    SCOPED_TRACE(testing::Message() << ask.x << "^" << ask.y);
    EXPECT_EQ(PartsOf(memo.PowerReal(ask.x, ask.y)), PartsOf(runtime::PowerReal(ask.x, ask.y)));
    EXPECT_EQ(memo.Computed(), ask.computedAfter);
  }
  // A failing power is not kept and does not disturb the entries.
  EXPECT_EQ(ErrorOf([&] { memo.PowerReal(-2, Ratio(1, 2)); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(PartsOf(memo.PowerReal(50, 2)), PartsOf(runtime::PowerReal(50, 2)));
  EXPECT_EQ(memo.Computed(), 5);
  // Each memo starts empty, whatever another one holds.
  runtime::PowerMemo other;
  other.PowerReal(50, 2);
  EXPECT_EQ(other.Computed(), 1);
}

TEST(IntegerDivision, SignsFollowTheDividend) {
  struct Case {
    int a, b, quotient, remainder;
  };
  const Case cases[] = {{-38, 113, 0, -38}, {-113, 113, -1, 0},
                        {7, -2, -3, 1},     {-7, 2, -3, -1},
                        {-7, 4, -1, -3},    {255, 4, 63, 3},
                        {113, 113, 1, 0},   {-2147483647 - 1, 1, -2147483647 - 1, 0}};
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
  const std::int32_t states[] = {11837123, 8949370,  9722709, 4858052,
                                 5065847,  12997982, 235177,  12762824};
  const Single results[] = {0.7055475f, 0.5334240f, 0.5795186f,  0.2895625f,
                            0.3019480f, 0.7747401f, 0.01401764f, 0.7607236f};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    const Single r = random.NextRandom();
    EXPECT_EQ(random.randomState, static_cast<std::uint32_t>(states[i]));
    // Exact: the draw is state / 2^24, and the table's values are that to 7 digits.
    EXPECT_EQ(r, Ratio(states[i], 16777216));
    EXPECT_LT(runtime::AbsReal(r - results[i]), Ratio(5, 100000000));
  }
  random.randomState = 0;
  random.NextRandom();
  EXPECT_EQ(random.randomState, 12820163u);
}

TEST(FloatingPointMode, SixtyFourBitPrecisionRoundToNearest) {
#ifdef INTRO_NUMBER_UNIT_X87
  ASSERT_TRUE(runtime::SetFloatingPointMode());
  const std::uint16_t word = runtime::FloatingPointControlWord();
  EXPECT_EQ((word >> 8) & 3, 3) << "precision control";
  EXPECT_EQ((word >> 10) & 3, 0) << "rounding control";
  // In 64-bit precision 1 + 2^-63 is representable; in 53-bit it would round to 1.
  volatile Extended one = 1;
  volatile Extended tiny = TwoToThe(-63);
  EXPECT_NE(one + tiny, one);
#else
  GTEST_SKIP() << "the arithmetic is not done by the x87 unit";
#endif
}

TEST(FloatingPointMode, ThePrecisionProbeNoticesAUnitThatRoundsToDouble) {
#ifdef INTRO_NUMBER_UNIT_X87
  // As valgrind's emulation computes: the mode as asked, but 53-bit precision (control 10b).
  ASSERT_TRUE(runtime::SetFloatingPointMode());
  EXPECT_TRUE(runtime::ExtendedPrecisionHolds());
  const std::uint16_t doublePrecision =
      static_cast<std::uint16_t>((runtime::FloatingPointControlWord() & ~0x0300u) | 0x0200u);
  asm volatile("fldcw %0" : : "m"(doublePrecision));
  EXPECT_FALSE(runtime::ExtendedPrecisionHolds());
  ASSERT_TRUE(runtime::SetFloatingPointMode());
  EXPECT_TRUE(runtime::ExtendedPrecisionHolds());
#else
  GTEST_SKIP() << "the arithmetic is not done by the x87 unit";
#endif
}

// The probe of the processor's own arithmetic notices flush-to-zero, denormals read as zero and
// another rounding direction, each set in the SSE control register for the moment.
TEST(FloatingPointMode, TheHardwareProbeNoticesFlushingAndOtherRoundings) {
#if defined(__SSE2__)
  ASSERT_TRUE(runtime::HardwareArithmeticHolds());
  const unsigned original = _mm_getcsr();
  struct Case {
    const char* what;
    unsigned bits;
  };
  const Case cases[] = {{"flush to zero", 0x8000},
                        {"denormals are zero", 0x0040},
                        {"toward zero", 0x6000},
                        {"upward", 0x4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _mm_setcsr(original | c.bits);
    const bool holds = runtime::HardwareArithmeticHolds();
    _mm_setcsr(original);
    EXPECT_FALSE(holds);
  }
  EXPECT_TRUE(runtime::HardwareArithmeticHolds());
#else
  GTEST_SKIP() << "the test sets the SSE control register";
#endif
}

}  // namespace
