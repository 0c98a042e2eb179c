// Spark fountains: the table operations, the seven steps of the move, the disc's
// colours, where fractional sample points land (rows truncated, columns rounded halves to
// even, through the one conversion of the whole offset), the screen edges, the erase, and the
// frame's spark sequence with its four random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "effects/sparks.h"
#include "runtime/pc.h"
#include "runtime/random_source.h"
#include "tests/number_helpers.h"
#include "tests/screen_probe.h"

namespace {

using effects::Spark;
using effects::Sparks;
using runtime::Extended;
using runtime::Single;

const Single kGravity = 0.17f;
const Single kBounce = 0.75f;

class SparkTest : public testing_support::ScreenProbe {
 protected:
  SparkTest() : sparks(std::make_unique<Sparks>()) {
    pc.screen.SetScreenMode(13);
    pc.screen.SetDataSegment(runtime::kVideoSegment);
    effects::ClearSparks(*sparks, sparkCount);
  }

  int CountNonZero() const {
    return static_cast<int>(std::count_if(pc.screen.Bytes().begin(), pc.screen.Bytes().end(),
                                          [](std::uint8_t b) { return b != 0; }));
  }
  // One live spark in slot 1, drawn with factor 1 on the cleared screen.
  void PlotOne(Single x, Single y, Single heat, Single radius = 2) {
    (*sparks)[1] = Spark{x, y, 0, 0, radius, heat};
    effects::PlotSparks(pc.screen, *sparks, sparkCount, one);
  }

  std::unique_ptr<Sparks> sparks;
  Single sparkCount = 300;
  Single zero = 0;
  Single one = 1;
};

// ---- The table -------------------------------------------------------------------------------

TEST_F(SparkTest, ClearMarksSlots0ToSparkCountFreeAndNothingElse) {
  for (Spark& s : *sparks) s = Spark{1, 2, 3, 4, 5, 6};
  effects::ClearSparks(*sparks, sparkCount);
  for (int slot = 0; slot <= 300; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ((*sparks)[slot].radius, -1);
    EXPECT_EQ((*sparks)[slot].x, 1);
    EXPECT_EQ((*sparks)[slot].heat, 6);
  }
  EXPECT_EQ((*sparks)[301].radius, 5);
  EXPECT_EQ((*sparks)[1000].radius, 5);
}

TEST_F(SparkTest, SpawnTakesTheLowestFreeSlotFrom1) {
  (*sparks)[1].radius = 2;
  (*sparks)[2].radius = 0.5f;  // live: radius > 0
  (*sparks)[4].radius = 0;     // neither live nor free: not taken
  // slot 3 is free (radius -1), and so is slot 0, which is never used
  const Single x = 80, y = 199, vx = -1.5f, vy = 7.25f, heat = 255;
  effects::SpawnSpark(*sparks, sparkCount, x, y, vx, vy, heat);
  const Spark& s = (*sparks)[3];
  EXPECT_EQ(s.x, 80);
  EXPECT_EQ(s.y, 199);
  EXPECT_EQ(s.vx, -1.5f);
  EXPECT_EQ(s.vy, 7.25f);
  EXPECT_EQ(s.heat, 255);
  EXPECT_EQ(s.radius, 2);
  EXPECT_EQ((*sparks)[0].radius, -1);
  EXPECT_EQ((*sparks)[4].radius, 0);
  EXPECT_EQ((*sparks)[5].radius, -1);  // one slot only
}

TEST_F(SparkTest, SpawnIntoAFullTableChangesNothing) {
  for (int slot = 1; slot <= 300; ++slot) (*sparks)[slot] = Spark{Single(slot), 100, 1, 2, 2, 50};
  (*sparks)[301].radius = -1;  // free slots outside the scan: 0 and 301
  const auto before = std::make_unique<Sparks>(*sparks);
  const Single x = 80, y = 199, vx = -1, vy = 7, heat = 255;
  effects::SpawnSpark(*sparks, sparkCount, x, y, vx, vy, heat);
  EXPECT_EQ(std::memcmp(before.get(), sparks.get(), sizeof(Sparks)), 0);
  EXPECT_EQ((*sparks)[301].radius, -1);
}

// ---- MoveSparks ------------------------------------------------------------------------------

TEST_F(SparkTest, MoveStepsOneToSeven) {
  struct Case {
    const char* what;
    Spark before;
    Spark after;
  };
  const Single vyAfterGravity = 7 - kGravity;
  const Single bounced = -vyAfterGravity * kBounce;
  const Single fallingVy = -2 - kGravity;
  const Single fallingBounced = -fallingVy * kBounce;
  const Case cases[] = {
      {"plain move", {100, 150, 1.5f, 7, 2, 245}, {101.5f, 143, 1.5f, vyAfterGravity, 2, 235}},
      {"leaves through the top at y = -0.5",
       {50, 6.5f, 0, 7, 2, 100},
       {50, 200, 0, bounced, 2, 90}},
      {"leaves through the bottom", {50, 199, 0, -2, 2, 100}, {50, 200, 0, fallingBounced, 2, 90}},
      {"y = 0 and y = 200 stay", {50, 7, 0, 7, 2, 100}, {50, 0, 0, vyAfterGravity, 2, 90}},
      {"out to the right, cooled all the same",
       {318.5f, 100, 1, 0, 2, 100},
       {319.5f, 100, 1, -kGravity, -1, 90}},
      {"x = 319 stays", {318, 100, 1, 0, 2, 100}, {319, 100, 1, -kGravity, 2, 90}},
      {"out to the left", {0.5f, 100, -1, 0, 2, 100}, {-0.5f, 100, -1, -kGravity, -1, 90}},
      {"burnt out at heat 0", {100, 100, 0, 0, 2, 10}, {100, 100, 0, -kGravity, -1, 0}},
      {"still alive at heat 1", {100, 100, 0, 0, 2, 11}, {100, 100, 0, -kGravity, 2, 1}},
      {"free slots are skipped", {100, 100, 1, 1, -1, 50}, {100, 100, 1, 1, -1, 50}},
      {"radius 0 is not live", {100, 100, 1, 1, 0, 50}, {100, 100, 1, 1, 0, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (*sparks)[7] = c.before;
    effects::MoveSparks(*sparks, sparkCount, kGravity);
    const Spark& s = (*sparks)[7];
    EXPECT_EQ(s.x, c.after.x);
    EXPECT_EQ(s.y, c.after.y);
    EXPECT_EQ(s.vx, c.after.vx);
    EXPECT_EQ(s.vy, c.after.vy);
    EXPECT_EQ(s.radius, c.after.radius);
    EXPECT_EQ(s.heat, c.after.heat);
  }
}

// Each step is stored as a single before the next: y moves with the old vy, and the bounce
// uses the vy that gravity has already changed.
TEST_F(SparkTest, MoveRoundsEveryStepToSingle) {
  const Single x0 = 80, y0 = 199;
  const Single r1 = 0.7055475f;
  const Single vx0 = -r1 * 3;
  const Single vy0 = 7.5334240f;
  (*sparks)[1] = Spark{x0, y0, vx0, vy0, 2, 255};
  Single x = x0, y = y0, vy = vy0;
  for (int k = 1; k <= 25; ++k) {
    x = x + vx0;
    y = y - vy;
    vy = vy - kGravity;
    effects::MoveSparks(*sparks, sparkCount, kGravity);
    ASSERT_EQ((*sparks)[1].x, x) << k;
    ASSERT_EQ((*sparks)[1].y, y) << k;
    ASSERT_EQ((*sparks)[1].vy, vy) << k;
  }
  EXPECT_GT((*sparks)[1].y, 46);  // still rising, never bounced
  EXPECT_EQ((*sparks)[1].heat, 5);
  EXPECT_EQ((*sparks)[1].radius, 2);
  effects::MoveSparks(*sparks, sparkCount, kGravity);
  EXPECT_EQ((*sparks)[1].heat, -5);
  EXPECT_EQ((*sparks)[1].radius, -1);  // the 26th move frees it
}

// ---- PlotSparks: colours ---------------------------------------------------------------------

TEST_F(SparkTest, DiscColoursFollowTheHeat) {
  struct Case {
    Single heat;
    int centre, edge, corner;  // 0: not drawn
  };
  const Case cases[] = {
      {245, 253, 226, 207},  // 245 -> 61; 137.8125 -> 138 -> 34; 61.25 -> 61 -> 15
      {255, 255, 227, 208},  // 255 -> 63; 143.4375 -> 143 -> 35; 63.75 rounds to 64 -> 16
      {35, 200, 197, 194},   // 19.6875 rounds to 20 -> 5 (truncation would give 196)
      {15, 195, 194, 0},     // 8.4375 -> 8 -> 2; 3.75 is not > 4
      {5, 193, 0, 0},        // 2.8125 is not > 4
      {4, 0, 0, 0},          // 4 is not > 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heat);
    pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
    PlotOne(100, 150, c.heat);
    EXPECT_EQ(Pixel(100, 150), c.centre);
    for (const auto& [x, y] : {std::pair{99, 150}, {101, 150}, {100, 149}, {100, 151}}) {
      EXPECT_EQ(Pixel(x, y), c.edge) << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{99, 149}, {101, 149}, {99, 151}, {101, 151}}) {
      EXPECT_EQ(Pixel(x, y), c.corner) << x << ", " << y;
    }
    // d^2 = 4 is outside the disc of radius 2.
    for (const auto& [x, y] : {std::pair{98, 150}, {102, 150}, {100, 148}, {100, 152}}) {
      EXPECT_EQ(Pixel(x, y), 0) << x << ", " << y;
    }
    const int drawn = (c.centre != 0) + 4 * (c.edge != 0) + 4 * (c.corner != 0);
    EXPECT_EQ(CountNonZero(), drawn);
  }
}

TEST_F(SparkTest, FactorZeroErasesTheSamePixels) {
  pc.screen.FillRun(0, runtime::kSegmentBytes, 77);
  (*sparks)[1] = Spark{100.3f, 150.7f, 0, 0, 2, 15};  // heat 15: no corners
  effects::PlotSparks(pc.screen, *sparks, sparkCount, zero);
  for (int y = 149; y <= 151; ++y) {
    for (int x = 99; x <= 101; ++x) {
      const bool corner = x != 100 && y != 150;
      EXPECT_EQ(Pixel(x, y), corner ? 77 : 0) << x << ", " << y;
    }
  }
  EXPECT_EQ(std::count(pc.screen.Bytes().begin(), pc.screen.Bytes().end(), 0), 5);
}

TEST_F(SparkTest, HigherSlotsWinWhereDiscsMeet) {
  (*sparks)[1] = Spark{100, 100, 0, 0, 2, 245};
  (*sparks)[2] = Spark{101, 100, 0, 0, 2, 15};
  effects::PlotSparks(pc.screen, *sparks, sparkCount, one);
  EXPECT_EQ(Pixel(100, 100), 194);  // slot 2's edge over slot 1's centre, no maximum
  EXPECT_EQ(Pixel(101, 100), 195);
  EXPECT_EQ(Pixel(99, 100), 226);
}

// ---- PlotSparks: where the samples land -------------------------------------------------------

// Each sample of one spark of radius 2: its column rounded (halves to even), its row truncated,
// the offset 320 * trunc(Y) + X converted once, in extended precision; the samples off the
// screen rejected. Every pixel drawn is listed.
TEST_F(SparkTest, WhereTheSamplesOfOneSparkLand) {
  struct Expect {
    int x, y, colour;
  };
  struct Case {
    const char* what;
    Single px, py;
    std::vector<Expect> pixels;  // every pixel drawn
  };
  // The single below 101.5: rounded to a single first, offset 32101.49999 would become
  // 32101.5 and land in column 102.
  const Single justBelow101AndAHalf = Single(101.5f) - testing_support::TwoToThe(-17);
  const Case cases[] = {
      {"X = 99.3, 100.3, 101.3 round to 99..101; Y = 149.7, 150.7, 151.7 truncate to 149..151",
       100.3f,
       150.7f,
       {{99, 149, 207},
        {100, 149, 226},
        {101, 149, 207},
        {99, 150, 226},
        {100, 150, 253},
        {101, 150, 226},
        {99, 151, 207},
        {100, 151, 226},
        {101, 151, 207}}},
      {"X = 79.5, 80.5, 81.5 land in columns 80, 80, 82: 80.5 is plotted after 79.5 and wins",
       80.5f,
       150,
       {{80, 149, 226},
        {80, 150, 253},
        {80, 151, 226},
        {82, 149, 207},
        {82, 150, 226},
        {82, 151, 207}}},
      {"the offset is not rounded to a single before the store",
       justBelow101AndAHalf,
       100,
       {{100, 99, 207},
        {101, 99, 226},
        {102, 99, 207},
        {100, 100, 226},
        {101, 100, 253},
        {102, 100, 226},
        {100, 101, 207},
        {101, 101, 226},
        {102, 101, 207}}},
      {"0 < Y < 1 lands in row 0; Y = -0.5 is rejected",
       100,
       0.5f,
       {{99, 0, 226}, {100, 0, 253}, {101, 0, 226}, {99, 1, 207}, {100, 1, 226}, {101, 1, 207}}},
      {"0 < X <= 0.5 lands in column 0; X = 1.5 in column 2",
       0.5f,
       100,
       {{0, 99, 226}, {0, 100, 253}, {0, 101, 226}, {2, 99, 207}, {2, 100, 226}, {2, 101, 207}}},
      {"319.5 <= X < 320 lands in column 0 of the next row",
       319.5f,
       100,
       {{318, 99, 207},
        {318, 100, 226},
        {318, 101, 207},
        {0, 100, 226},
        {0, 101, 253},
        {0, 102, 226}}},
      {"Y = 200 is rejected: the bottom row only",
       80,
       199,
       {{79, 198, 207},
        {80, 198, 226},
        {81, 198, 207},
        {79, 199, 226},
        {80, 199, 253},
        {81, 199, 226}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
    PlotOne(c.px, c.py, 245);
    for (const Expect& e : c.pixels) EXPECT_EQ(Pixel(e.x, e.y), e.colour) << e.x << ", " << e.y;
    EXPECT_EQ(CountNonZero(), static_cast<int>(c.pixels.size()));
  }
}

// With a larger radius the samples at Y <= 0 or X <= 0, X >= 320 or Y >= 200 would land on
// visible pixels of the row above or below, or in the bytes after the picture; the strict
// tests reject them all. The expected bytes are worked out sample by sample.
TEST_F(SparkTest, TheFiveTestsRejectEverySampleOffTheScreen) {
  struct Case {
    const char* what;
    Single px, py;
  };
  const Case cases[] = {
      {"above the top", 100, 0.5f},           {"beyond the left edge", 0.5f, 100},
      {"beyond the right edge", 319.5f, 100}, {"below the bottom", 100, 199.5f},
      {"top left corner", 0.5f, 0.5f},        {"bottom right corner", 319.5f, 199.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc.screen.FillRun(0, runtime::kSegmentBytes, 0);
    PlotOne(c.px, c.py, 255, 3);
    std::vector<bool> expected(65536, false);
    for (int dx = -3; dx <= 3; ++dx) {
      for (int dy = -3; dy <= 3; ++dy) {
        const Extended X = c.px + dx;
        const Extended Y = c.py + dy;
        const int d2 = dx * dx + dy * dy;
        if (!(d2 < 9 && X > 0 && X < 320 && Y > 0 && Y < 200)) continue;
        const Single a = (9 - Extended(d2)) / 9;
        if (!(Single(255 * a * a) > 4)) continue;
        expected[runtime::ToByteOffset(320 * runtime::TruncateReal(Y) + X)] = true;
      }
    }
    for (std::size_t i = 0; i < 65536; ++i) {
      ASSERT_EQ(pc.screen.Bytes()[i] != 0, expected[i]) << "offset " << i;
    }
    // Only X >= 319.5 on row 199 leaves the picture: offset 63999.5 rounds to 64000, the
    // first byte after the picture: the segment keeps it, it is never shown.
    const bool corner = c.px > 319 && c.py > 199;
    EXPECT_EQ(expected[64000], corner);
    for (std::size_t i = 64001; i < 65536; ++i) ASSERT_FALSE(expected[i]) << i;
  }
}

// ---- UpdateFountains -------------------------------------------------------------------------

// The erase pass of a frame also visits the two sparks just spawned, which were never drawn:
// it writes 0 under them, at columns 79..81 of rows 198 and 199 for the left one.
TEST_F(SparkTest, EraseOfAJustSpawnedSpark) {
  pc.screen.FillRun(0, runtime::kSegmentBytes, 9);
  const Single x = 80, y = 199, vx = -1, vy = 7, heat = 255;
  effects::SpawnSpark(*sparks, sparkCount, x, y, vx, vy, heat);
  effects::PlotSparks(pc.screen, *sparks, sparkCount, zero);
  for (int column = 75; column <= 85; ++column) {
    SCOPED_TRACE(column);
    const bool under = column >= 79 && column <= 81;
    EXPECT_EQ(Pixel(column, 198), under ? 0 : 9);
    EXPECT_EQ(Pixel(column, 199), under ? 0 : 9);
    EXPECT_EQ(Pixel(column, 197), 9);
    EXPECT_EQ(pc.screen.Bytes()[64000 + column], 9);  // row 200 is rejected
  }
  EXPECT_EQ(std::count(pc.screen.Bytes().begin(), pc.screen.Bytes().end(), 0), 6);
}

TEST_F(SparkTest, FountainsSpawnFromFourDrawsInOrder) {
  runtime::RandomSource reference;
  reference.randomState = pc.random.randomState;
  const Single r1 = reference.NextRandom(), r2 = reference.NextRandom();
  const Single r3 = reference.NextRandom(), r4 = reference.NextRandom();
  EXPECT_EQ(r1, 0.7055475f);  // the first draws of a run
  EXPECT_EQ(r2, 0.5334240f);

  effects::UpdateFountains(pc.screen, pc.random, *sparks, sparkCount, kGravity);
  EXPECT_EQ(pc.random.randomState, reference.randomState);  // four draws

  const Single leftVx = -r1 * 3;
  const Single leftVy = r2 + 7;
  const Single rightVx = r3 * 3;
  const Single rightVy = r4 + 7;
  struct Case {
    int slot;
    Single x0, vx, vy;
  };
  for (const Case& c : {Case{1, 80, leftVx, leftVy}, Case{2, 240, rightVx, rightVy}}) {
    SCOPED_TRACE(c.slot);
    const Spark& s = (*sparks)[c.slot];
    EXPECT_EQ(s.vx, c.vx);
    EXPECT_EQ(s.x, Single(c.x0 + c.vx));
    EXPECT_EQ(s.y, Single(199 - c.vy));
    EXPECT_EQ(s.vy, Single(c.vy - kGravity));
    EXPECT_EQ(s.heat, 245);
    EXPECT_EQ(s.radius, 2);
  }
  EXPECT_EQ((*sparks)[3].radius, -1);
  // Both drawn once, at heat 245: nine pixels each, the centres in colour 253.
  EXPECT_EQ(CountNonZero(), 18);
  EXPECT_EQ(std::count(pc.screen.Bytes().begin(), pc.screen.Bytes().end(), 253), 2);
}

// Many frames of fountains alone: 50 live sparks after every move, 52 slots in use, and every
// pixel inside the fountains' columns, far from the torch.
TEST_F(SparkTest, FountainsStayInTheirColumns) {
  int highestSlot = 0;
  for (int frame = 1; frame <= 300; ++frame) {
    effects::UpdateFountains(pc.screen, pc.random, *sparks, sparkCount, kGravity);
    int live = 0;
    for (int slot = 0; slot < effects::kSparkSlots; ++slot) {
      if ((*sparks)[slot].radius > 0) {
        ++live;
        highestSlot = std::max(highestSlot, slot);
      }
    }
    // Each spark lives through 25 moves; two are born per frame.
    if (frame >= 25) {
      ASSERT_EQ(live, 50) << frame;
    }
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (Pixel(x, y) == 0) {
          continue;
        }
        ASSERT_TRUE((x >= 4 && x <= 81) || (x >= 239 && x <= 316))
            << frame << ": " << x << ", " << y;
        ASSERT_GE(y, 40) << frame;
      }
    }
    for (std::size_t i = 64000; i < 65536; ++i) ASSERT_EQ(pc.screen.Bytes()[i], 0) << i;
  }
  // 52 slots are live at once between the spawns and the move, and each spawn takes the
  // lowest free slot, so slots beyond 52 are never used.
  EXPECT_EQ(highestSlot, 52);
}

// ---- The traced frame against the plain one -------------------------------------------------

// Synthetic tables run frame by frame through UpdateFountains and UpdateFountainsTraced from
// the same screen and random state: the same bytes and the same records after every frame.
// The sparks sit at halfway columns, on and beyond the screen's borders, about to bounce,
// about to cool out, and larger than a trace holds; between frames a live record is changed
// behind the trace's back, and the table is cleared.
TEST_F(SparkTest, TracedFramesStoreWhatThePlainFramesStore) {
  struct Start {
    Single x, y, vx, vy, radius, heat;
  };
  const Start starts[] = {
      {100.5f, 100, 0, 0, 2, 255},     {101.5f, 100.5f, 1, 0, 2, 200}, {0.5f, 50, -0.5f, 0, 2, 255},
      {319.5f, 150, 0.5f, 0, 2, 255},  {319.5f, 199.5f, 0, 0, 2, 255}, {0.5f, 0.5f, 0, 1, 2, 255},
      {160, 199, 0, -2, 2, 255},       {200, 1, 0, 3, 2, 255},         {50, 100, 0, 0, 2, 15},
      {250.5f, 120.5f, -4, 0, 4, 255}, {30, 180, 0.25f, 0, 0.5f, 255}, {1, 100, -2, 0, 2, 255},
      {240, 200, 0, 0, 2, 255},        {80.5f, 0, 0, -0.5f, 2, 255},   {318, 2, 1, 1, 2, 100},
  };
  auto traced = std::make_unique<Sparks>(*sparks);
  auto traces = std::make_unique<effects::SparkTraces>();
  int slot = 1;
  for (const Start& start : starts) {
    (*sparks)[slot] = Spark{start.x, start.y, start.vx, start.vy, start.radius, start.heat};
    slot += 7;  // gaps for the spawns
  }
  *traced = *sparks;
  runtime::Pc other(host, runtime::Settings{});
  std::uint32_t noise = 99;
  for (std::size_t i = 0; i < runtime::kSegmentBytes; ++i) {
    noise = noise * 1103515245u + 12345u;
    pc.screen.StoreAt(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(noise >> 16));
  }
  other.screen.StoreRun(0, pc.screen.Bytes().data(), runtime::kSegmentBytes);
  other.random.randomState = pc.random.randomState;

  for (int frame = 1; frame <= 120; ++frame) {
    SCOPED_TRACE(frame);
    if (frame == 30) {
      // A live spark moved by hand keeps its slot and its old trace.
      for (Sparks* table : {sparks.get(), traced.get()}) (*table)[3].x = 150.5f;
    }
    if (frame == 60) {
      for (Sparks* table : {sparks.get(), traced.get()}) effects::ClearSparks(*table, sparkCount);
    }
    effects::UpdateFountains(pc.screen, pc.random, *sparks, sparkCount, kGravity);
    effects::UpdateFountainsTraced(other.screen, other.random, *traced, sparkCount, kGravity,
                                   *traces);
    ASSERT_EQ(other.screen.Bytes(), pc.screen.Bytes());
    ASSERT_EQ(other.random.randomState, pc.random.randomState);
    for (int i = 0; i < effects::kSparkSlots; ++i) {
      const Spark& a = (*sparks)[i];
      const Spark& b = (*traced)[i];
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy &&
                  a.radius == b.radius && a.heat == b.heat)
          << "slot " << i;
    }
  }
}

}  // namespace
