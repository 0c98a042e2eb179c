// The frame encoder: the exact bytes of small frames, and over many random frames that the
// bytes turn a terminal into the picture, with and without a byte budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/cell_diff.h"
#include "tests/terminal_emulator.h"

namespace {

using platform::terminal::CellColours;
using platform::terminal::CellDiff;
using platform::terminal::ColourDepth;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::size_t kNoLimit = 1 << 20;

std::string Encode(CellDiff& diff, const std::vector<CellColours>& cells,
                   std::size_t budget = kNoLimit) {
  return std::string(diff.Encode(cells, budget));
}

TEST(CellDiff, FirstFrameWritesEveryCell) {
  CellDiff diff(ColourDepth::kTrueColour);
  diff.Reset(3, 1);
  const std::vector<CellColours> cells = {{kRed, kRed}, {kRed, kBlue}, {kRed, kBlue}};
  // Home; a solid cell is a space in the background colour; a split one the upper half block
  // with both colours; the next cell in the same colours needs nothing but its character.
  EXPECT_EQ(Encode(diff, cells),
            "\x1B[H\x1B[48;2;255;0;0m \x1B[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x80\xE2\x96\x80");
  EXPECT_TRUE(diff.Complete());
  EXPECT_EQ(Encode(diff, cells), "");  // nothing changed, nothing sent
}

TEST(CellDiff, ChangedCellsOnlyWithTheShortestMoves) {
  CellDiff diff(ColourDepth::kTrueColour);
  diff.Reset(12, 3);
  std::vector<CellColours> cells(36, {kBlack, kBlack});
  Encode(diff, cells);

  struct Step {
    const char* name;
    std::vector<int> changed;  // cells turned red, by index
    std::string bytes;
  };
  const Step steps[] = {
      {"absolute", {13}, "\x1B[2;2H\x1B[48;2;255;0;0m "},
      {"next cell", {14}, " "},  // the cursor is there already
      // Two black cells between: rewriting them needs a colour change, a step does not.
      {"step right", {17}, "\x1B[2C "},
      {"carriage return", {24}, "\r\n "},  // start of the next row
      {"row start", {12}, "\x1B[2H "},     // back up: absolute, in its short form
      {"forward three", {16}, "\x1B[3C "},
      {"down", {29}, "\x1B[B "},  // the column below
      {"up", {2}, "\x1B[1;3H "},  // up: absolute
      {"back", {0}, "\r "},       // the row's start
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const int index : step.changed) cells[static_cast<std::size_t>(index)] = {kRed, kRed};
    EXPECT_EQ(Encode(diff, cells), step.bytes);
  }
}

TEST(CellDiff, RewritesShortGapsInTheCurrentColours) {
  CellDiff diff(ColourDepth::kTrueColour);
  diff.Reset(10, 2);
  std::vector<CellColours> cells(20, {kRed, kRed});
  Encode(diff, cells);
  // Cells 11 and 14 change to split cells; 12 and 13 stay red, the background by then.
  cells[11] = cells[14] = {kBlue, kRed};
  // The cursor waits to wrap at the end of the last row: a carriage return and a step.
  EXPECT_EQ(Encode(diff, cells), "\r\x1B[C\x1B[38;2;0;0;255m\xE2\x96\x80  \xE2\x96\x80");
}

TEST(CellDiff, TwoHundredFiftySixColours) {
  CellDiff diff(ColourDepth::kXterm256);
  diff.Reset(2, 1);
  EXPECT_EQ(Encode(diff, {{196, 21}, {16, 16}}),
            "\x1B[H\x1B[38;5;196;48;5;21m\xE2\x96\x80\x1B[48;5;16m ");
}

// Random pictures, mostly small changes as in the scene, some big ones as at a palette change.
std::vector<CellColours> NextPicture(std::vector<CellColours> cells, std::mt19937& random,
                                     ColourDepth depth) {
  const std::uint32_t colours = depth == ColourDepth::kXterm256 ? 256 : 1u << 24;
  std::uniform_int_distribution<std::uint32_t> colour(0, colours - 1);
  const std::size_t changes = random() % 4 == 0 ? cells.size() : random() % 40;
  for (std::size_t i = 0; i < changes; ++i) {
    CellColours& cell = cells[random() % cells.size()];
    // Few distinct colours, so that runs in the same colour and solid cells occur.
    cell.upper = colour(random) % 5 == 0 ? colour(random) : colours / 2;
    cell.lower = random() % 3 == 0 ? cell.upper : colour(random) % 7;
  }
  return cells;
}

TEST(CellDiff, BytesAlwaysProduceThePicture) {
  for (const ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::kXterm256}) {
    SCOPED_TRACE(depth == ColourDepth::kXterm256 ? "256 colours" : "24-bit");
    std::mt19937 random(7);
    const int columns = 23, rows = 7;
    CellDiff diff(depth);
    diff.Reset(columns, rows);
    testing_terminal::Emulator terminal(columns, rows);
    std::vector<CellColours> cells(static_cast<std::size_t>(columns * rows), {0, 0});
    for (int frame = 0; frame < 300; ++frame) {
      cells = NextPicture(cells, random, depth);
      terminal.Feed(diff.Encode(cells, kNoLimit));
      ASSERT_TRUE(terminal.errors.empty()) << terminal.errors.front();
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
          ASSERT_EQ(terminal.At(x, y), cells[static_cast<std::size_t>(y * columns + x)])
              << "frame " << frame << " cell " << x << "," << y;
        }
      }
    }
  }
}

TEST(CellDiff, OverBudgetTheRestFollowsInLaterFrames) {
  std::mt19937 random(3);
  const int columns = 40, rows = 12;
  const std::size_t budget = 300;
  CellDiff diff(ColourDepth::kTrueColour);
  diff.Reset(columns, rows);
  testing_terminal::Emulator terminal(columns, rows);
  std::vector<CellColours> cells(static_cast<std::size_t>(columns * rows));
  for (CellColours& cell : cells)
    cell = {static_cast<std::uint32_t>(random() & 0xFFFFFF),
            static_cast<std::uint32_t>(random() & 0xFFFFFF)};
  // A full picture of distinct colours takes many frames; each stays within the budget and
  // the frames together draw it all, the bottom rows included.
  int frames = 0;
  do {
    const std::string bytes(diff.Encode(cells, budget));
    EXPECT_LE(bytes.size(), budget);
    EXPECT_FALSE(bytes.empty());
    terminal.Feed(bytes);
    ++frames;
  } while (!diff.Complete() && frames < 1000);
  EXPECT_GT(frames, 10);
  EXPECT_TRUE(diff.Complete());
  EXPECT_TRUE(terminal.errors.empty());
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x)
      ASSERT_EQ(terminal.At(x, y), cells[static_cast<std::size_t>(y * columns + x)]);
  }

  // A picture that keeps changing everywhere, in big steps (each component dark or bright),
  // still reaches every part: the frames go on from where the last one stopped instead of
  // starting at the top again. About six cells fit a frame, so a round takes some 80 frames;
  // every cell is drawn near its picture within two rounds.
  const auto contrasting = [&random] {
    std::uint32_t colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      colour |= static_cast<std::uint32_t>(random() % 32 + (random() % 2 == 0 ? 0 : 224)) << shift;
    }
    return colour;
  };
  const auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
      const int p = static_cast<int>((a >> shift) & 0xFF),
                q = static_cast<int>((b >> shift) & 0xFF);
      if (p - q > 32 || q - p > 32) return false;
    }
    return true;
  };
  std::vector<int> lastNear(cells.size(), -1);
  const int kFrames = 240;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (CellColours& cell : cells) cell = {contrasting(), contrasting()};
    const std::string bytes(diff.Encode(cells, budget));
    EXPECT_LE(bytes.size(), budget);
    terminal.Feed(bytes);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const CellColours shown =
          terminal.At(static_cast<int>(i) % columns, static_cast<int>(i) / columns);
      if (near(shown.upper, cells[i].upper) && near(shown.lower, cells[i].lower))
        lastNear[i] = frame;
    }
  }
  EXPECT_TRUE(terminal.errors.empty());
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_GE(lastNear[i], kFrames - 160) << "cell " << i;
}

TEST(CellDiff, OverBudgetBigChangesFirst) {
  // Two rows: the first changes faintly everywhere, the second has one cell that changes a lot.
  // With room for only a few cells, the big change is among them.
  const int columns = 30;
  CellDiff diff(ColourDepth::kTrueColour);
  diff.Reset(columns, 2);
  std::vector<CellColours> cells(2 * columns, {0x404040, 0x404040});
  testing_terminal::Emulator terminal(columns, 2);
  terminal.Feed(diff.Encode(cells, kNoLimit));
  for (int x = 0; x < columns; ++x) cells[static_cast<std::size_t>(x)] = {0x484848, 0x404040};
  cells[static_cast<std::size_t>(columns + 25)] = {0xFFFFFF, 0xFFFFFF};
  const std::string bytes(diff.Encode(cells, 120));
  EXPECT_FALSE(diff.Complete());
  terminal.Feed(bytes);
  EXPECT_EQ(terminal.At(25, 1), (CellColours{0xFFFFFF, 0xFFFFFF})) << bytes;
}

TEST(CellDiff, ForgetScreenRedrawsEverything) {
  CellDiff diff(ColourDepth::kTrueColour);
  diff.Reset(4, 2);
  const std::vector<CellColours> cells(8, {kBlack, kBlack});
  Encode(diff, cells);
  diff.ForgetScreen();
  // From the wrap after a row's last cell, "\r\n" reaches the next row.
  EXPECT_EQ(Encode(diff, cells), "\x1B[H\x1B[48;2;0;0;0m    \r\n    ");
  // The next frame starts at the wrap: back to the top is an absolute move.
  std::vector<CellColours> changed = cells;
  changed[1] = {kRed, kRed};
  EXPECT_EQ(Encode(diff, changed), "\x1B[1;2H\x1B[48;2;255;0;0m ");
}

}  // namespace
