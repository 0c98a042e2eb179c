// The ring title card: the ring centres, the squared radii as the power through logarithms
// gives them, which points belong to a ring, the overlaps, pixel counts and extents, and the
// note over the top band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "effects/title_card.h"
#include "runtime/pc.h"
#include "runtime/text.h"
#include "tests/fake_host.h"
#include "tests/number_helpers.h"
#include "tests/screen_probe.h"

namespace {

using runtime::Single;
using testing_support::TwoToThe;

TEST(Rings, CentresOfTheFiveSlots) {
  effects::Rings rings{};
  effects::InitRings(rings);
  const float expected[6][2] = {{0, 0}, {60, 70}, {110, 130}, {160, 70}, {210, 130}, {260, 70}};
  for (int slot = 0; slot <= 5; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(rings[slot].x, expected[slot][0]);
    EXPECT_EQ(rings[slot].y, expected[slot][1]);
  }
}

TEST(Rings, EachRunFormsTheSquaredRadiiInItsOwnMemo) {
  // Two runs in one process, one after the other: the second is not handed the first one's
  // powers, and both come out just below the whole numbers.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    testing_support::FakeHost host;
    runtime::Pc pc(host, runtime::Settings{});
    pc.screen.SetScreenMode(13);
    effects::Rings rings{};
    effects::InitRings(rings);
    EXPECT_EQ(pc.powers.Computed(), 0);
    effects::DrawTitleCard(pc, rings, 50, 40);
    EXPECT_EQ(pc.powers.Computed(), 2) << "50^2 and 40^2, each formed once for all 5 rings";
    EXPECT_EQ(pc.powers.PowerReal(50, 2), 2500 - TwoToThe(-51));
    EXPECT_EQ(pc.powers.PowerReal(40, 2), 1600 - TwoToThe(-53));
    EXPECT_EQ(pc.powers.Computed(), 2);
  }
}

class TitleCardTest : public testing_support::ScreenProbe {
 protected:
  TitleCardTest() {
    effects::InitRings(rings);
    pc.screen.SetScreenMode(13);
    pc.screen.SetDataSegment(runtime::kVideoSegment);
  }

  // The white ground and the given rings, without the note, on a freshly cleared screen.
  void DrawRings(int firstRing, int lastRing) {
    pc.screen.ClearScreen();
    pc.screen.FloodFill(160, 100, 15);
    for (int ring = firstRing; ring <= lastRing; ++ring) {
      const Single i = ring;
      effects::DrawRing(pc.screen, pc.powers, i, rings, outerRadius, innerRadius);
    }
  }
  effects::Rings rings{};
  const Single outerRadius = 50;
  const Single innerRadius = 40;
};

TEST_F(TitleCardTest, PointsOnTheEdgesAndInTheOverlaps) {
  DrawRings(1, 5);
  struct Point {
    int x, y, colour;
    const char* why;
  };
  const Point points[] = {
      {200, 70, 2, "ring 3, d2 = 1600: the inner circle belongs"},
      {209, 70, 2, "ring 3, d2 = 2401"},
      {210, 70, 15, "ring 3, d2 = 2500: the outer circle does not"},
      {160, 70, 15, "centre of ring 3"},
      {84, 102, 0, "ring 1, d2 = 24^2 + 32^2 = 1600"},
      {90, 110, 15, "ring 1, d2 = 30^2 + 40^2 = 2500"},
      {110, 70, 15, "midway between rings 1 and 3, in neither"},
      {109, 70, 0, "ring 1 beside the midpoint"},
      {111, 70, 2, "ring 3 beside the midpoint"},
      {102, 86, 4, "rings 1 and 2: the later one, red"},
      {68, 114, 4, "rings 1 and 2, the other crossing"},
      {152, 114, 2, "rings 2 and 3: green"},
      {202, 86, 1, "rings 3 and 4: blue"},
      {218, 86, 14, "rings 4 and 5: yellow"},
      {252, 114, 14, "rings 4 and 5, the other crossing"},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.why);
    EXPECT_EQ(Pixel(p.x, p.y), p.colour);
  }
}

TEST_F(TitleCardTest, PixelCountsOfTheFiveRingsBeforeTheNote) {
  DrawRings(1, 5);
  struct Expected {
    int colour, pixels;
  };
  for (const Expected e : {Expected{14, 2812}, Expected{0, 2576}, Expected{4, 2576},
                           Expected{2, 2576}, Expected{1, 2576}, Expected{15, 50884}}) {
    SCOPED_TRACE(e.colour);
    EXPECT_EQ(Count(e.colour), e.pixels);
  }
}

TEST_F(TitleCardTest, EachRingAloneHas2812PixelsWithinItsExtent) {
  struct Extent {
    int ring, colour, left, right, top, bottom;
  };
  const Extent extents[] = {{1, 0, 11, 109, 21, 119},
                            {2, 4, 61, 159, 81, 179},
                            {3, 2, 111, 209, 21, 119},
                            {4, 1, 161, 259, 81, 179},
                            {5, 14, 211, 309, 21, 119}};
  for (const Extent& e : extents) {
    SCOPED_TRACE(e.ring);
    DrawRings(e.ring, e.ring);
    EXPECT_EQ(Count(e.colour), 2812);
    EXPECT_EQ(Count(15), 64000 - 2812);
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (Pixel(x, y) == 15) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(left, e.left);
    EXPECT_EQ(right, e.right);
    EXPECT_EQ(top, e.top);
    EXPECT_EQ(bottom, e.bottom);
  }
}

TEST_F(TitleCardTest, TheWholeCardEndsWithTheNoteInTheTopBand) {
  effects::DrawTitleCard(pc, rings, outerRadius, innerRadius);
  const std::string_view note = effects::kNote;
  // The note's cells: white glyph pixels on black, columns 1..36 of row 1.
  for (int column = 1; column <= 36; ++column) {
    SCOPED_TRACE(column);
    const auto code = static_cast<unsigned char>(note[column - 1]);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool set = (runtime::kFont8x8[code * 8 + y] & (0x80 >> x)) != 0;
        ASSERT_EQ(Pixel(8 * (column - 1) + x, y), set ? 15 : 0)
            << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  // Apart from the note, rows 0..20 and 180..199 are white.
  for (int y = 0; y < 200; ++y) {
    if (y > 20 && y < 180) continue;
    for (int x = 0; x < 320; ++x) {
      if (y < 8 && x < 288) continue;
      ASSERT_EQ(Pixel(x, y), 15) << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(Count(14), 2812);
  EXPECT_EQ(pc.screen.textScreen.row, 2);
  EXPECT_EQ(pc.screen.textScreen.column, 1);
  EXPECT_EQ(pc.screen.textScreen.colour, 15);
}

TEST_F(TitleCardTest, TheSOfBasicHasTheBiosShape) {
  effects::DrawTitleCard(pc, rings, outerRadius, innerRadius);
  // Column 34 of the note, x 264..271; the CGA font's S would lack the three pixels at
  // (0, 2), (1, 3) and (5, 4).
  const char* const rows[8] = {
      ".####...", "##..##..", "###.....", ".###....",
      "...###..", "##..##..", ".####...", "........",
  };
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(Pixel(264 + x, y), rows[y][x] == '#' ? 15 : 0)
          << "pixel (" << x << ", " << y << ")";
    }
  }
}

// ---- The ring table of the fast path --------------------------------------------------------

// Every |dx| and |dy| up to the outer radius, in all four quadrants: the table holds what
// DrawRing draws around ring 3's centre (160, 70), in colour 2 over a ground of 9.
TEST_F(TitleCardTest, RingTableHoldsWhatDrawRingDrawsAtEveryDistance) {
  effects::RingTable table;
  effects::BuildRingTable(table, pc.powers, outerRadius, innerRadius);
  ASSERT_TRUE(table.valid);
  Fill(9);
  effects::DrawRing(pc.screen, pc.powers, 3, rings, outerRadius, innerRadius);
  int inRing = 0;
  for (int dx = -50; dx <= 50; ++dx) {
    for (int dy = -50; dy <= 50; ++dy) {
      SCOPED_TRACE(testing::Message() << "dx " << dx << ", dy " << dy);
      const bool expected = table.inRing[static_cast<std::size_t>(std::abs(dx))]
                                        [static_cast<std::size_t>(std::abs(dy))];
      ASSERT_EQ(Pixel(160 + dx, 70 + dy), expected ? 2 : 9);
      inRing += expected ? 1 : 0;
    }
  }
  EXPECT_EQ(inRing, 2812);
}

// The card from the table against DrawTitleCard: the intro's rings, and rings the table cannot
// serve (a centre between pixels, a ring whose square reaches above the segment's start, radii
// the table was not made for, a radius beyond the table), which are drawn by DrawRing.
TEST_F(TitleCardTest, TheCardFromTheTableIsTheCardOfTheArithmetic) {
  struct Case {
    const char* what;
    Single ringX, ringY;  // ring 2's centre
    Single outer, inner;  // the radii drawn with; the table is made for 50 and 40
  };
  const Case cases[] = {
      {"the intro's rings", 110, 130, 50, 40},
      {"a centre between pixels", 110.5f, 130, 50, 40},
      {"a ring above the segment's start", 110, 20, 50, 40},
      {"another inner radius", 110, 130, 50, 45},
      {"a radius beyond the table", 110, 130, 50.5f, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    effects::Rings odd = rings;
    odd[2].x = c.ringX;
    odd[2].y = c.ringY;
    runtime::Pc other(host, runtime::Settings{});
    other.screen.SetScreenMode(13);
    effects::RingTable table;
    effects::BuildRingTable(table, other.powers, 50, 40);
    pc.screen.FillRun(0, runtime::kSegmentBytes,
                      0);  // the bytes after the picture too: a ring may wrap to them
    pc.screen.textScreen = other.screen.textScreen;
    effects::DrawTitleCard(pc, odd, c.outer, c.inner);
    effects::DrawTitleCardFromTable(other, odd, c.outer, c.inner, table);
    ASSERT_EQ(other.screen.Bytes(), pc.screen.Bytes());
  }
  effects::RingTable beyond;
  effects::BuildRingTable(beyond, pc.powers, 50.5f, 40);
  EXPECT_FALSE(beyond.valid);
}

}  // namespace
