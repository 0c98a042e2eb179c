// The wave scroller: the two strings, the fixed rows of the wave, what the 80 cells show in
// the frames where the lines start, wrap and restart, their colours, and the 113-frame period.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "intro/intro_state.h"
#include "intro/scroller.h"
#include "runtime/pc.h"
#include "runtime/text.h"
#include "tests/screen_probe.h"

namespace {

constexpr char kBlock = '\xDB';
const std::string kMessage =
    "Fast Intro made by Klovinger for Drubo/Halvering 2001 Codesport Jamboree >>> Hier kommt die "
    "Currywurst ";

// Upper-line row of screen columns 1..40; the lower line is one row below.
constexpr std::array<int, 40> kUpperRows = {4, 4, 5, 6, 6, 6, 6, 6, 5, 4, 4, 3, 2, 2,
                                            2, 2, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6, 5,
                                            4, 4, 3, 2, 2, 2, 2, 2, 3, 4, 4, 5};
constexpr std::uint8_t kGround = 0x77;

class ScrollerTest : public testing_support::ScreenProbe {
 protected:
  ScrollerTest() : state(std::make_unique<intro::IntroState>()) {
    pc.screen.SetScreenMode(13);
    intro::BuildScrollerLines(*state);
  }

  // Draws the scroller of frame f over a screen of kGround.
  void DrawFrame(int frame) {
    Fill(kGround);
    state->frameCount = frame;
    intro::DrawScroller(pc, *state);
  }
  int Upper(int column) const { return kUpperRows[column - 1]; }
  int Lower(int column) const { return kUpperRows[column - 1] + 1; }

  std::unique_ptr<intro::IntroState> state;
};

TEST_F(ScrollerTest, TheTwoStrings) {
  EXPECT_EQ(state->barLine, std::string(104, ' ') + std::string(8, kBlock));
  EXPECT_EQ(state->messageLine, kMessage + std::string(10, kBlock));
  EXPECT_EQ(kMessage.size(), 103u);
}

TEST_F(ScrollerTest, FrameOneWritesEightyBlankCellsOnTheWaveAndNothingElse) {
  DrawFrame(1);
  for (int column = 1; column <= 40; ++column) {
    SCOPED_TRACE(column);
    for (int row = 1; row <= 25; ++row) {
      if (row == Upper(column) || row == Lower(column)) {
        EXPECT_TRUE(CellShows(row, column, ' ', 0)) << "row " << row;
      } else {
        EXPECT_TRUE(CellIs(row, column, kGround)) << "row " << row;
      }
    }
  }
  // The last line end leaves the cursor below the last lower cell; nothing scrolled.
  EXPECT_EQ(pc.screen.textScreen.row, Lower(40) + 1);
  EXPECT_EQ(pc.screen.textScreen.column, 1);
}

TEST_F(ScrollerTest, WhatTheCellsShowInTheKeyFrames) {
  struct Shown {
    int column;
    char upper;  // character on the upper line, ' ' for a blank
    char lower;
  };
  struct Case {
    int frame;
    std::vector<Shown> nonBlank;  // every column not listed is blank on both lines
  };
  std::vector<Shown> frame41;
  for (int c = 1; c <= 40; ++c) frame41.push_back({c, ' ', kMessage[c - 1]});
  std::vector<Shown> frame114;  // positions 74..112 in columns 1..39, then 0 in column 40
  for (int c = 1; c <= 39; ++c) {
    const int position = 73 + c;
    const char upper = position >= 105 && position <= 111 ? kBlock : ' ';
    const char lower = position <= 103 ? kMessage[position - 1] : kBlock;
    if (upper != ' ' || lower != ' ') frame114.push_back({c, upper, lower});
  }
  std::vector<Shown> frame115;  // the bar one column further left, then a blank, then "F"
  for (const Shown& s : frame114) {
    if (s.column > 1) frame115.push_back({s.column - 1, s.upper, s.lower});
  }
  frame115.push_back({40, ' ', 'F'});
  const Case cases[] = {
      {2, {{40, ' ', 'F'}}}, {3, {{39, ' ', 'F'}, {40, ' ', 'a'}}}, {41, frame41}, {114, frame114},
      {115, frame115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame);
    DrawFrame(c.frame);
    for (int column = 1; column <= 40; ++column) {
      SCOPED_TRACE(testing::Message() << "column " << column);
      const auto it = std::find_if(c.nonBlank.begin(), c.nonBlank.end(),
                                   [&](const Shown& s) { return s.column == column; });
      const char upper = it == c.nonBlank.end() ? ' ' : it->upper;
      const char lower = it == c.nonBlank.end() ? ' ' : it->lower;
      const int upperColour = column % 2 == 1 ? 70 : 120;
      const int lowerColour = lower == kBlock ? 40 : 255;
      EXPECT_TRUE(CellShows(Upper(column), column, upper, upperColour));
      EXPECT_TRUE(CellShows(Lower(column), column, lower, lowerColour));
    }
  }
}

TEST_F(ScrollerTest, TheBarsAndTheirColours) {
  // Frame 114: the lower bar (positions 104..112) in columns 31..39, the upper bar (105..111)
  // in columns 32..38, one block shorter at each end; position 113 never shows.
  DrawFrame(114);
  for (int column = 31; column <= 39; ++column)
    EXPECT_TRUE(CellShows(Lower(column), column, kBlock, 40)) << column;
  EXPECT_TRUE(CellShows(Upper(31), 31, ' ', 0));
  EXPECT_TRUE(CellShows(Upper(39), 39, ' ', 0));
  EXPECT_TRUE(CellShows(Lower(30), 30, ' ', 0));  // the message's closing blank
  EXPECT_TRUE(CellShows(Lower(29), 29, 't', 255));
  EXPECT_TRUE(CellShows(Upper(32), 32, kBlock, 120));
  EXPECT_TRUE(CellShows(Upper(33), 33, kBlock, 70));
  // The colour belongs to the column: the block in column 32 moves to column 31 and turns red.
  DrawFrame(115);
  EXPECT_TRUE(CellShows(Upper(31), 31, kBlock, 70));
  EXPECT_TRUE(CellShows(Upper(32), 32, kBlock, 120));
  EXPECT_TRUE(CellShows(Upper(38), 38, ' ', 0));
}

TEST_F(ScrollerTest, FramesRepeatEvery113OnceNoPositionIsNegative) {
  // From frame 40 on every column's position is 0 or more, so the remainder repeats; before
  // that the negative positions show blanks where 113 frames later the bar stands (frame 115).
  std::vector<std::uint8_t> first(64000);
  for (const int frame : {40, 41, 72, 100, 150, 151}) {
    SCOPED_TRACE(frame);
    DrawFrame(frame);
    std::copy_n(pc.screen.Bytes().begin(), 64000, first.begin());
    DrawFrame(frame + 113);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), pc.screen.Bytes().begin()));
    // Neighbouring frames differ, so the comparison can tell frames apart.
    DrawFrame(frame + 112);
    EXPECT_FALSE(std::equal(first.begin(), first.end(), pc.screen.Bytes().begin()));
  }
}

// The rows from the table: the same cells as the wave's arithmetic in every frame of a period
// and beyond, and the same rows as the wave's known shape.
TEST_F(ScrollerTest, TheTableOfRowsDrawsWhatTheArithmeticDraws) {
  intro::WaveRows rows;
  intro::BuildWaveRows(rows);
  for (int column = 1; column <= 40; ++column) {
    EXPECT_EQ(rows.upper[column - 1], Upper(column)) << column;
    EXPECT_EQ(rows.lower[column - 1], Lower(column)) << column;
  }
  runtime::Pc other(host, runtime::Settings{});
  other.screen.SetScreenMode(13);
  for (int frame = 0; frame <= 160; ++frame) {
    SCOPED_TRACE(frame);
    DrawFrame(frame);
    other.screen.FillRun(0, runtime::kFramebufferBytes, kGround);
    intro::DrawScrollerFromTable(other, *state, rows);
    ASSERT_EQ(other.screen.Bytes(), pc.screen.Bytes());
    EXPECT_EQ(other.screen.textScreen.row, pc.screen.textScreen.row);
    EXPECT_EQ(other.screen.textScreen.colour, pc.screen.textScreen.colour);
  }
}

}  // namespace
