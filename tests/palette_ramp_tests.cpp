// The scene palette: the four bands, the load at full level, and the fade entries
// of frames 201, 232, 263 and 264 with their halves rounded to even.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "intro/palette_ramp.h"
#include "runtime/pc.h"
#include "tests/number_helpers.h"
#include "tests/screen_probe.h"

namespace {

using runtime::Extended;
using runtime::Single;

struct Entry {
  int index, red, green, blue;
};

// fadeLevel of frame k, formed as the driver forms it.
Single FadeLevel(int frame) { return 1 - (Extended(frame) - 200) / 64; }

class PaletteTest : public testing_support::ScreenProbe {
 protected:
  PaletteTest() { pc.screen.SetScreenMode(13); }

  std::array<int, 3> EntryOf(int index) const {
    return {pc.screen.palette[index * 3], pc.screen.palette[index * 3 + 1],
            pc.screen.palette[index * 3 + 2]};
  }
  void Load(Single level) { intro::LoadRampPalette(pc.screen, level); }
};

TEST(RampColour, FourBandsOf64) {
  const Entry rows[] = {
      {0, 0, 0, 0},      {1, 1, 0, 0},      {32, 32, 0, 0},    {63, 63, 0, 0},   {64, 63, 0, 0},
      {65, 63, 1, 0},    {100, 63, 36, 0},  {127, 63, 63, 0},  {128, 63, 63, 0}, {129, 63, 63, 1},
      {150, 63, 63, 22}, {191, 63, 63, 63}, {192, 0, 0, 0},    {193, 1, 1, 1},   {200, 8, 8, 8},
      {226, 34, 34, 34}, {253, 61, 61, 61}, {255, 63, 63, 63},
  };
  for (const Entry& e : rows) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(intro::RampColour(e.index), (std::array<int, 3>{e.red, e.green, e.blue}));
  }
}

TEST_F(PaletteTest, FullLevelIsTheTable) {
  Load(1);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(EntryOf(i), intro::RampColour(i));
  }
  EXPECT_EQ(EntryOf(100), (std::array<int, 3>{63, 36, 0}));
  EXPECT_EQ(EntryOf(150), (std::array<int, 3>{63, 63, 22}));
  EXPECT_EQ(EntryOf(200), (std::array<int, 3>{8, 8, 8}));
}

TEST_F(PaletteTest, LoadTouchesOnlyThePalette) {
  pc.screen.FillRun(0, runtime::kSegmentBytes, 5);
  Load(FadeLevel(232));
  for (std::uint8_t b : pc.screen.Bytes()) ASSERT_EQ(b, 5);
}

// The entries of the fade, level by level; expected values worked out by hand from the ramp.
TEST_F(PaletteTest, FadeRoundsHalvesToEven) {
  struct Case {
    int frame;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {201,
       {{63, 62, 0, 0},     // 63 * 63/64 = 62.02
        {32, 32, 0, 0},     // 31.5 -> 32
        {33, 32, 0, 0},     // 32.48 -> 32
        {1, 1, 0, 0},       // 0.98 -> 1
        {127, 62, 62, 0},   //
        {160, 62, 62, 32},  // 31.5 -> 32
        {255, 62, 62, 62}}},
      {232,
       {{1, 0, 0, 0},      // 0.5 -> 0
        {3, 2, 0, 0},      // 1.5 -> 2
        {5, 2, 0, 0},      // 2.5 -> 2
        {63, 32, 0, 0},    // 31.5 -> 32
        {64, 32, 0, 0},    //
        {65, 32, 0, 0},    // green 0.5 -> 0
        {67, 32, 2, 0},    // green 1.5 -> 2
        {127, 32, 32, 0},  //
        {193, 0, 0, 0},    //
        {255, 32, 32, 32}}},
      {263,
       {{255, 1, 1, 1},  // 63/64 -> 1
        {63, 1, 0, 0},   //
        {32, 0, 0, 0},   // 0.5 -> 0
        {33, 1, 0, 0},   // 0.52 -> 1
        {96, 1, 0, 0},   // green 32/64 = 0.5 -> 0
        {97, 1, 1, 0},   //
        {191, 1, 1, 1},  //
        {224, 0, 0, 0},  // 0.5 -> 0
        {225, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    Load(1);
    Load(FadeLevel(c.frame));
    for (const Entry& e : c.entries) {
      SCOPED_TRACE(e.index);
      EXPECT_EQ(EntryOf(e.index), (std::array<int, 3>{e.red, e.green, e.blue}));
    }
  }
}

TEST_F(PaletteTest, Frame263KeepsRed1InBands2And3) {
  Load(FadeLevel(263));
  for (int i = 64; i <= 191; ++i) EXPECT_EQ(EntryOf(i)[0], 1) << i;
}

TEST_F(PaletteTest, Frame264IsBlack) {
  Load(1);
  EXPECT_EQ(FadeLevel(264), 0);
  Load(FadeLevel(264));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(EntryOf(i), (std::array<int, 3>{0, 0, 0})) << i;
}

// Every fade level against the rule, component by component: the nearest integer, halves to
// even, of the exact product.
TEST_F(PaletteTest, EveryFadeFrameFollowsTheRule) {
  for (int frame = 201; frame <= 264; ++frame) {
    SCOPED_TRACE(frame);
    const Single level = FadeLevel(frame);
    EXPECT_EQ(level, Extended(264 - frame) / 64);  // exactly (264 - k) / 64
    Load(level);
    for (int i = 0; i < 256; ++i) {
      const std::array<int, 3> ramp = intro::RampColour(i);
      for (int k = 0; k < 3; ++k) {
        const int twice = ramp[k] * (264 - frame) * 2 / 64;  // 2 * the product, floored
        const int whole = twice / 2;
        const bool half = (ramp[k] * (264 - frame)) % 64 == 32;
        const int expected =
            half ? (whole % 2 == 0 ? whole : whole + 1) : (ramp[k] * (264 - frame) + 32) / 64;
        ASSERT_EQ(EntryOf(i)[k], expected) << "entry " << i << " component " << k;
      }
    }
  }
}

}  // namespace
