// Torch and flame: the flame's arithmetic on its three samples, the seed range and
// order, the first frame's rows, heat read back from pixels the flame never writes, and the
// torch's columns and the pixels it must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "effects/torch_and_flame.h"
#include "runtime/pc.h"
#include "runtime/random_source.h"
#include "tests/number_helpers.h"
#include "tests/screen_probe.h"

namespace {

using runtime::Single;

// The random state after which the next draw leaves `target` behind:
// s = (target - C) * M^-1 mod 2^24, with the inverse of the odd multiplier by Newton steps.
std::uint32_t StateBefore(std::uint32_t target) {
  constexpr std::uint32_t kMultiplier = 16598013u;
  constexpr std::uint32_t kIncrement = 12820163u;
  std::uint32_t inverse = kMultiplier;
  for (int i = 0; i < 5; ++i) inverse *= 2u - kMultiplier * inverse;
  return ((target - kIncrement) * inverse) & 0xFFFFFFu;
}

class FlameTest : public testing_support::ScreenProbe {
 protected:
  FlameTest() {
    pc.screen.SetScreenMode(13);
    pc.screen.SetDataSegment(runtime::kVideoSegment);
  }
};

TEST_F(FlameTest, ReadPixelGivesTheByteAtTheCoordinates) {
  SetPixel(149, 80, 200);
  SetPixel(171, 100, 7);
  SetPixel(0, 0, 255);
  struct Case {
    Single x, y;
    Single expected;
  };
  const Case cases[] = {{149, 80, 200}, {150, 80, 0}, {149, 81, 0},
                        {171, 100, 7},  {0, 0, 255},  {319, 199, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    Single result = -1;
    effects::ReadPixel(pc.screen, c.x, c.y, result);
    EXPECT_EQ(result, c.expected);
  }
  // It writes nothing.
  EXPECT_EQ(std::count(pc.screen.Bytes().begin(), pc.screen.Bytes().end(), 0), 65536 - 3);
}

// (a + b + c) / 3 - 5, not below 0, truncated: the three samples under (160, 70) are put in
// row 71 and nothing else on the screen is lit.
TEST_F(FlameTest, EachPixelTakesTheThreeSamplesBelowIt) {
  struct Case {
    int a, b, c;
    int expected;
  };
  const Case cases[] = {
      {5, 5, 5, 0},          // 15 / 3 - 5 = 0
      {6, 6, 6, 1},          // 18 / 3 - 5 = 1
      {14, 0, 0, 0},         // 4.67 - 5 < 0: clamped
      {0, 0, 14, 0},         //
      {255, 255, 255, 250},  // the largest value the flame can hold
      {16, 1, 0, 0},         // 17 / 3 - 5 = 0.67: truncated
      {10, 10, 0, 1},        // 20 / 3 - 5 = 1.67: truncated, not rounded
      {200, 0, 0, 61},       // 66.67 - 5
      {190, 190, 190, 185},  //
      {100, 101, 102, 96},   // 101 - 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.c);
    pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
    SetPixel(159, 71, static_cast<std::uint8_t>(c.a));
    SetPixel(160, 71, static_cast<std::uint8_t>(c.b));
    SetPixel(161, 71, static_cast<std::uint8_t>(c.c));
    effects::SpreadFlame(pc.screen);
    EXPECT_EQ(Pixel(160, 70), c.expected);
    // Row 71 itself was computed after row 70 from an empty row 72.
    EXPECT_EQ(Pixel(160, 71), 0);
  }
}

TEST_F(FlameTest, SeedValuesRunFrom64To190) {
  struct Case {
    std::uint32_t stateAfterDraw;  // the draw is this / 2^24
    int expected;
  };
  const Case cases[] = {
      {0, 64},           // r = 0
      {0xFFFFFFu, 190},  // r just below 1: floor(126.99999) + 64, never 191
      {0x800000u, 127},  // r = 0.5: floor(63.5) + 64
      {132104u, 64},     // r * 127 just below 1
      {132105u, 65},     // r * 127 just above 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stateAfterDraw);
    pc.random.randomState = StateBefore(c.stateAfterDraw);
    effects::SeedFlame(pc.screen, pc.random);
    EXPECT_EQ(Pixel(150, 100), c.expected);  // the first draw goes to column 150
  }
}

TEST_F(FlameTest, SeedTakes21NumbersLeftToRight) {
  runtime::RandomSource reference;
  reference.randomState = pc.random.randomState;
  pc.screen.FillRun(0, runtime::kSegmentBytes, 3);
  effects::SeedFlame(pc.screen, pc.random);
  for (int x = 150; x <= 170; ++x) {
    SCOPED_TRACE(x);
    // r is state / 2^24 exactly, so floor(r * 127) is the integer (state * 127) / 2^24.
    reference.NextRandom();
    const int expected = static_cast<int>((reference.randomState * 127) >> 24) + 64;
    EXPECT_EQ(Pixel(x, 100), expected);
    EXPECT_GE(Pixel(x, 100), 64);
    EXPECT_LE(Pixel(x, 100), 190);
  }
  EXPECT_EQ(pc.random.randomState, reference.randomState);  // exactly 21 draws
  EXPECT_EQ(Pixel(149, 100), 3);
  EXPECT_EQ(Pixel(171, 100), 3);
  EXPECT_EQ(std::count(pc.screen.Bytes().begin(), pc.screen.Bytes().end(), 3), 65536 - 21);
}

// The first frame of the scene on the cleared screen: only row 99 receives heat, from the seed
// row with s(149) = s(171) = 0.
TEST_F(FlameTest, FirstFrameLightsOnlyRow99) {
  effects::SeedFlame(pc.screen, pc.random);
  effects::SpreadFlame(pc.screen);
  const auto seed = [this](int x) { return (x < 150 || x > 170) ? 0 : Pixel(x, 100); };
  for (int x = 150; x <= 170; ++x) {
    SCOPED_TRACE(x);
    const int expected = std::max(0, (seed(x - 1) + seed(x) + seed(x + 1)) / 3 - 5);
    EXPECT_EQ(Pixel(x, 99), expected);
    for (int y = 50; y <= 98; ++y) EXPECT_EQ(Pixel(x, y), 0) << "row " << y;
  }
  // Column 150 of row 99 reads 0 on its left: with a lit (149, 100) it would be hotter.
  const int without = Pixel(150, 99);
  pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
  pc.random.randomState = runtime::RandomSource::kStartState;
  SetPixel(149, 100, 90);
  effects::SeedFlame(pc.screen, pc.random);
  effects::SpreadFlame(pc.screen);
  EXPECT_EQ(Pixel(150, 99), std::max(0, (90 + Pixel(150, 100) + Pixel(151, 100)) / 3 - 5));
  EXPECT_GT(Pixel(150, 99), without);
}

// Heat rises by one row per call, and every row reads the one below as it stood before.
TEST_F(FlameTest, HeatRisesOneRowPerCall) {
  for (int x = 149; x <= 171; ++x) SetPixel(x, 100, 255);  // a fixed source, no seeding
  effects::SpreadFlame(pc.screen);
  EXPECT_EQ(Pixel(160, 99), 250);
  EXPECT_EQ(Pixel(160, 98), 0);
  effects::SpreadFlame(pc.screen);
  EXPECT_EQ(Pixel(160, 98), 245);
  EXPECT_EQ(Pixel(160, 97), 0);
  EXPECT_EQ(Pixel(150, 98), (250 + 250 + 0) / 3 - 5);  // column 149 of row 99 stays 0
}

// Pixels the flame never writes are read as heat: columns 149 and 171 and row 100.
TEST_F(FlameTest, ForeignPixelsCountAsHeat) {
  struct Case {
    int fx, fy, value;  // the foreign pixel
    int x, y;           // the flame pixel above it
    int expected;
  };
  const Case cases[] = {
      {149, 80, 200, 150, 79, 61},  // left column of samples
      {171, 80, 200, 170, 79, 61},  // right column of samples
      {149, 51, 255, 150, 50, 80},  // top row of the window
      {171, 51, 30, 170, 50, 5},    // 10 - 5
      {149, 80, 14, 150, 79, 0},    // too cold to show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.fx << ", " << c.fy << ") = " << c.value);
    pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
    SetPixel(c.fx, c.fy, static_cast<std::uint8_t>(c.value));
    effects::SpreadFlame(pc.screen);
    EXPECT_EQ(Pixel(c.x, c.y), c.expected);
    EXPECT_EQ(Pixel(c.fx, c.fy), c.value);  // the foreign pixel itself is left alone
  }
}

class TorchTest : public FlameTest {};

TEST_F(TorchTest, ColumnsAreShadedFromTheCentre) {
  constexpr std::uint8_t kMarker = 7;
  pc.screen.FillRun(0, runtime::kSegmentBytes, kMarker);
  effects::DrawTorch(pc.screen);
  struct Case {
    int x;
    int body;  // rows 105..199; kMarker where the body does not reach
    int rim;   // rows 101..104
  };
  const Case cases[] = {
      {160, 255, 255},         {159, 251, 251},     {161, 251, 251},     {150, 215, 215},
      {170, 215, 215},         {149, kMarker, 211}, {171, kMarker, 211}, {146, kMarker, 199},
      {174, kMarker, 199},     {145, kMarker, 195}, {175, kMarker, 195}, {144, kMarker, kMarker},
      {176, kMarker, kMarker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    for (int y = 105; y <= 199; ++y) EXPECT_EQ(Pixel(c.x, y), c.body) << "row " << y;
    for (int y = 101; y <= 104; ++y) EXPECT_EQ(Pixel(c.x, y), c.rim) << "row " << y;
    EXPECT_EQ(Pixel(c.x, 100), kMarker);  // the seed row is not the torch's
  }
  // Exactly the 1,995 body and 124 rim pixels, and nothing beyond the picture.
  EXPECT_EQ(std::count(pc.screen.Bytes().begin(), pc.screen.Bytes().end(), kMarker), 65536 - 2119);
}

// The three steps of a frame together leave row 100 outside 150..170, the columns beside the
// body and everything outside the flame window and the torch untouched.
TEST_F(TorchTest, FrameStepsLeaveTheirSurroundingsAlone) {
  constexpr std::uint8_t kMarker = 9;
  pc.screen.FillRun(0, runtime::kSegmentBytes, kMarker);
  effects::SeedFlame(pc.screen, pc.random);
  effects::SpreadFlame(pc.screen);
  effects::DrawTorch(pc.screen);
  for (int x = 0; x < 320; ++x) {
    if (x < 150 || x > 170) {
      EXPECT_EQ(Pixel(x, 100), kMarker) << "row 100, column " << x;
    }
  }
  for (int y = 105; y <= 199; ++y) {
    for (int x : {146, 147, 148, 149, 171, 172, 173, 174})
      EXPECT_EQ(Pixel(x, y), kMarker) << x << ", " << y;
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool flame = x >= 150 && x <= 170 && y >= 50 && y <= 100;
      const bool rim = x >= 145 && x <= 175 && y >= 101 && y <= 104;
      const bool body = x >= 150 && x <= 170 && y >= 105;
      if (!flame && !rim && !body) {
        ASSERT_EQ(Pixel(x, y), kMarker) << x << ", " << y;
      }
    }
  }
}

// ---- The frame loop's tables -----------------------------------------------------------------

// Every sum of three samples, 0..765, each split two ways: the table holds what the flame's
// arithmetic stores at (160, 99) from samples in row 100.
TEST_F(FlameTest, SpreadTableHoldsTheArithmeticForEverySum) {
  effects::FlameAndTorchTables tables;
  effects::BuildFlameAndTorchTables(tables);
  for (int sum = 0; sum <= 765; ++sum) {
    const int high = std::min(sum, 255);
    const int middle = std::min(sum - high, 255);
    const int low = sum - high - middle;
    for (const auto& samples :
         {std::array<int, 3>{high, middle, low}, std::array<int, 3>{low, middle, high}}) {
      SCOPED_TRACE(testing::Message() << samples[0] << " + " << samples[1] << " + " << samples[2]);
      pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
      for (int i = 0; i < 3; ++i) SetPixel(159 + i, 100, static_cast<std::uint8_t>(samples[i]));
      effects::SpreadFlame(pc.screen);
      ASSERT_EQ(Pixel(160, 99), tables.spread[sum]);
    }
  }
}

// Both flame and torch from their tables give the very bytes of the arithmetic, on screens of
// random bytes (the flame then reads heat from every value a byte can have).
TEST_F(FlameTest, TableStepsStoreWhatTheArithmeticStores) {
  effects::FlameAndTorchTables tables;
  effects::BuildFlameAndTorchTables(tables);
  runtime::Pc other(host, runtime::Settings{});
  std::uint32_t noise = 12345;
  for (int screen = 0; screen < 8; ++screen) {
    SCOPED_TRACE(screen);
    for (std::size_t i = 0; i < runtime::kSegmentBytes; ++i) {
      noise = noise * 1103515245u + 12345u;
      pc.screen.StoreAt(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(noise >> 16));
    }
    other.screen.StoreRun(0, pc.screen.Bytes().data(), runtime::kSegmentBytes);
    effects::SpreadFlame(pc.screen);
    effects::DrawTorch(pc.screen);
    effects::SpreadFlameFromTable(other.screen, tables);
    effects::DrawTorchFromTable(other.screen, tables);
    ASSERT_EQ(other.screen.Bytes(), pc.screen.Bytes());
  }
}

}  // namespace
