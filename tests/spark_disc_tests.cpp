// The quick plot of a spark's disc against the extended evaluation: its three roundings on
// operands where a plain double evaluation goes wrong, on exact ties and on a million random
// operands; and whole discs, with positions at halfway columns, on the borders and off the
// screen, against the plot itself; and the discs it leaves to the plot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "effects/spark_disc.h"
#include "effects/sparks.h"
#include "tests/screen_probe.h"

namespace {

using effects::DiscPoints;
using effects::Spark;
using runtime::Extended;
using runtime::Single;

float Distance(float dx, float dy) {
  const Single x = dx;
  const Single y = dy;
  return Single(x * x + y * y).Stored();
}
float Share(float r, float d2) {
  const Single radius = r;
  const Single distance = d2;
  const Extended rr = radius * radius;
  return Single((rr - distance) / rr).Stored();
}
float Glow(float heat, float a) {
  const Single h = heat;
  const Single s = a;
  return Single(h * s * s).Stored();
}

TEST(DiscSteps, AreTheExtendedRoundingsWhereDoubleArithmeticIsNot) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 is a midpoint between two singles; 2^-60 more lies above
  // it in extended, but rounds onto it in double, where the tie then goes down to the even one.
  const float dx = 1 + 0x1p-12f;
  const float dy = 0x1p-30f;
  const double sum = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
  ASSERT_EQ(Distance(dx, dy), 1 + 0x1p-11f + 0x1p-23f);
  ASSERT_NE(static_cast<float>(sum), Distance(dx, dy));  // the fixture bites
  EXPECT_EQ(effects::DiscDistance(dx, dy), Distance(dx, dy));

  // Exact ties, decided by the even neighbour in both evaluations.
  EXPECT_EQ(effects::DiscDistance(dx, 0), 1 + 0x1p-11f);
  EXPECT_EQ(effects::DiscShare(1, 0x1p-25f), 1.0f);
  EXPECT_EQ(effects::DiscGlow(1, dx), 1 + 0x1p-11f);
}

TEST(DiscSteps, AgreeWithTheExtendedEvaluationOnRandomOperands) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> offset(-4, 4);
  std::uniform_real_distribution<float> radius(0.01f, 3);
  std::uniform_real_distribution<float> unit(0, 1);
  std::uniform_real_distribution<float> heat(-300, 300);
  std::uniform_int_distribution<int> exponent(-40, 0);
  for (int i = 0; i < 1000000; ++i) {
    // Operands of every size, so that the exact sums and products need more than a double.
    const float dx = std::ldexp(offset(random), exponent(random));
    const float dy = offset(random);
    ASSERT_EQ(effects::DiscDistance(dx, dy), Distance(dx, dy)) << std::hexfloat << dx << " " << dy;
    const float r = radius(random);
    const float d2 = r * r * unit(random);
    ASSERT_EQ(effects::DiscShare(r, d2), Share(r, d2)) << std::hexfloat << r << " " << d2;
    const float h = heat(random);
    const float a = std::ldexp(unit(random), exponent(random) / 4);
    ASSERT_EQ(effects::DiscGlow(h, a), Glow(h, a)) << std::hexfloat << h << " " << a;
  }
}

class QuickDiscTest : public testing_support::ScreenProbe {
 protected:
  QuickDiscTest() : sparks(std::make_unique<effects::Sparks>()), noise(runtime::kSegmentBytes) {
    pc.screen.SetScreenMode(13);
    effects::ClearSparks(*sparks, 300);
    // Noise under the discs, so that a store of 0 shows as well as any other.
    for (std::size_t i = 0; i < noise.size(); ++i) {
      noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    }
  }

  // Whether the quick plot of the spark stores what the plot stores, on the same screen.
  testing::AssertionResult StoresWhatThePlotStores(const Spark& spark, const Single& factor) {
    pc.screen.StoreRun(0, noise.data(), noise.size());
    (*sparks)[1] = spark;
    effects::PlotSparks(pc.screen, *sparks, 1, factor);
    std::vector<std::uint8_t> quick = noise;
    DiscPoints disc;
    if (!effects::QuickDisc(spark, factor, disc)) return testing::AssertionFailure() << "refused";
    for (int i = 0; i < disc.count; ++i) {
      quick[disc.points[static_cast<std::size_t>(i)].offset] =
          disc.points[static_cast<std::size_t>(i)].colour;
    }
    if (std::memcmp(quick.data(), pc.screen.Bytes().data(), quick.size()) != 0) {
      return testing::AssertionFailure() << "other stores";
    }
    return testing::AssertionSuccess();
  }

  std::unique_ptr<effects::Sparks> sparks;
  std::vector<std::uint8_t> noise;
};

TEST_F(QuickDiscTest, StoresWhatThePlotStores) {
  // Positions on grids from whole pixels down to 2^-23 (halfway columns and rows, exact and
  // inexact bounds), on and beyond the borders; the radii and heats of the intro and others.
  std::mt19937 random(5);
  const float radii[] = {2, 0.5f, 1.5f, 2.5f, 3, 1 - 0x1p-12f, 0.75f};
  const Single factors[] = {1, 0, 0.5f, 3};
  for (int i = 0; i < 20000; ++i) {
    const int grid = static_cast<int>(random() % 24);
    const auto position = [&](unsigned span) {
      return std::ldexp(static_cast<float>(random() % (span << grid)), -grid) - 4;
    };
    const float x = position(328);
    const float y = position(208);
    const float r = random() % 2 ? radii[random() % 7] : 3 * static_cast<float>(random()) / 0x1p32f;
    const float heat = random() % 2 ? static_cast<float>(255 - 10 * static_cast<int>(random() % 26))
                                    : 400 * static_cast<float>(random()) / 0x1p32f - 50;
    const Single factor = factors[random() % 4];
    const Spark spark{x, y, 0, 0, r, heat};
    ASSERT_TRUE(StoresWhatThePlotStores(spark, factor))
        << std::hexfloat << "x " << x << " y " << y << " radius " << r << " heat " << heat
        << " factor " << factor.Stored();
  }
}

TEST_F(QuickDiscTest, LeavesToThePlotWhatItDoesNotServe) {
  struct Case {
    const char* what;
    Spark spark;
    Single factor;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"radius above 3", {100, 100, 0, 0, 3.5f, 255}, 1},
      {"far off the screen", {5000, 100, 0, 0, 2, 255}, 1},
      {"a position not a number", {nan, 100, 0, 0, 2, 255}, 1},
      {"heat beyond 2^20", {100, 100, 0, 0, 2, 0x1p21f}, 1},
      {"a factor beyond 2^20", {100, 100, 0, 0, 2, 255}, 0x1p21f},
      {"a colour beyond an Int16", {100, 100, 0, 0, 2, 255}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscPoints disc;
    EXPECT_FALSE(effects::QuickDisc(c.spark, c.factor, disc));
  }
  // At the edge of what it serves, it serves.
  EXPECT_TRUE(StoresWhatThePlotStores({100.5f, 100.5f, 0, 0, 3, 255}, 1));
  EXPECT_TRUE(StoresWhatThePlotStores({100, 100, 0, 0, 2, 255}, 128));  // (63 + 192) x 128 < 2^15
}

}  // namespace
