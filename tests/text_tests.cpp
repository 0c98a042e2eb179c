// Text on the graphics screen: the generated glyph shapes, whole-cell drawing, the cursor's
// line ends and pending wrap, scrolling of rows 1..24, the argument checks, and text sent to
// a redirected standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "effects/title_card.h"
#include "runtime/pc.h"
#include "runtime/run_error.h"
#include "runtime/text.h"
#include "tests/cga_font.h"
#include "tests/error_code.h"
#include "tests/screen_probe.h"

namespace {

using Glyph = std::array<std::uint8_t, 8>;

Glyph GlyphOf(int code) {
  Glyph glyph{};
  std::copy_n(runtime::kFont8x8.begin() + code * 8, 8, glyph.begin());
  return glyph;
}

TEST(Font, KnownShapes) {
  struct Shape {
    int code;
    Glyph rows;
  };
  const Shape shapes[] = {
      {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
      {'!', {0x30, 0x78, 0x78, 0x30, 0x30, 0x00, 0x30, 0x00}},
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
      {2, {0x7E, 0xFF, 0xDB, 0xFF, 0xC3, 0xE7, 0xFF, 0x7E}},
      {0, {}},
      {32, {}},
      {255, {}},
      // Below the baseline: the descender of g and the underscore use the last row.
      {'g', {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}},
      {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
      {179, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
      {196, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
      {220, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
      {223, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      // The video BIOS's 8x8 font differs from the CGA font the table is rendered from in
      // club, spade, sun and S: these have the BIOS shapes.
      {5, {0x38, 0x7C, 0x38, 0xFE, 0xFE, 0x7C, 0x38, 0x7C}},
      {6, {0x10, 0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x7C}},
      {15, {0x99, 0x5A, 0x3C, 0xE7, 0xE7, 0x3C, 0x5A, 0x99}},
      {'S', {0x78, 0xCC, 0xE0, 0x70, 0x1C, 0xCC, 0x78, 0x00}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.code);
    EXPECT_EQ(GlyphOf(shape.code), shape.rows);
  }
}

TEST(Font, EveryOtherCodeIsTheCgaRendering) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    Glyph cga{};
    std::copy_n(testing_support::kCgaFont8x8.begin() + code * 8, 8, cga.begin());
    if (code == 5 || code == 6 || code == 15 || code == 'S') {
      EXPECT_NE(GlyphOf(code), cga);
    } else {
      EXPECT_EQ(GlyphOf(code), cga);
    }
  }
}

TEST(Font, OnlyTheThreeBlankCodesAreEmpty) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const Glyph glyph = GlyphOf(code);
    const bool empty =
        std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
    EXPECT_EQ(empty, code == 0 || code == 32 || code == 255);
  }
}

class TextTest : public testing_support::ScreenProbe {
 protected:
  TextTest() { pc.screen.SetScreenMode(13); }

  // Gives every pixel of text row r the value r, so moved rows can be recognised.
  void MarkTextRows() {
    for (int y = 0; y < 200; ++y) pc.screen.FillRun(y * 320, 320, std::uint8_t(y / 8 + 1));
  }
  std::pair<int, int> Cursor() const {
    return {pc.screen.textScreen.row, pc.screen.textScreen.column};
  }
  void Write(int row, int column, int colour, std::string_view text) {
    runtime::SetTextCursor(pc, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
    runtime::SetTextColour(pc, static_cast<std::int16_t>(colour));
    runtime::WriteTextLine(pc, text);
  }

  // Pixels outside the given cells that no longer hold the ground value.
  int ChangedOutside(const std::vector<std::pair<int, int>>& cells, std::uint8_t ground) const {
    int changed = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inCell =
            std::any_of(cells.begin(), cells.end(), [&](const std::pair<int, int>& cell) {
              return y / 8 + 1 == cell.first && x / 8 + 1 == cell.second;
            });
        changed += !inCell && Pixel(x, y) != ground;
      }
    }
    return changed;
  }
};

TEST_F(TextTest, AGlyphOverwritesItsWholeCellAndNothingElse) {
  struct Case {
    int code, colour;
    std::uint8_t ground;
  };
  const Case cases[] = {
      {32, 200, 0x55},  // a blank turns the cell to 0
      {219, 77, 0x55},  // the full block fills it with the colour
      {219, 0, 0x55},   // in colour 0 the block is a 0 cell too
      {'A', 200,
       0xAB},       // colours above 127 are stored as they are, not combined with the old pixel
      {1, 15, 15},  // white on white: white glyph pixels on a black cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " colour " << c.colour);
    Fill(c.ground);
    Write(5, 10, c.colour, std::string(1, static_cast<char>(c.code)));
    EXPECT_TRUE(CellShows(5, 10, c.code, c.colour));
    EXPECT_EQ(ChangedOutside({{5, 10}}, c.ground), 0);
  }
}

TEST_F(TextTest, TheNoteOnWhiteCoversColumnsOneTo36OfTheTopRow) {
  Fill(15);
  const std::string_view note = effects::kNote;
  Write(1, 1, 15, note);
  for (int column = 1; column <= 36; ++column) {
    SCOPED_TRACE(column);
    EXPECT_TRUE(CellShows(1, column, static_cast<unsigned char>(note[column - 1]), 15));
  }
  for (int column = 37; column <= 40; ++column) EXPECT_TRUE(CellIs(1, column, 15));
  // Every black pixel lies in the band x 0..287, y 0..7.
  int blackOutside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) blackOutside += Pixel(x, y) == 0 && (x > 287 || y > 7);
  EXPECT_EQ(blackOutside, 0);
  EXPECT_EQ(Cursor(), std::make_pair(2, 1));
}

TEST_F(TextTest, LineEndsAndThePendingWrap) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    std::vector<std::pair<int, int>> cells;  // where the characters land, in order
    std::pair<int, int> cursorAfter;
  };
  const std::string forty(40, 'W');
  std::vector<std::pair<int, int>> longRun;
  for (int c = 1; c <= 40; ++c) longRun.push_back({3, c});
  longRun.push_back({4, 1});
  std::vector<std::pair<int, int>> movedRun;
  for (int c = 1; c <= 39; ++c) movedRun.push_back({6, c});
  const Case cases[] = {
      {"one character in the last column", 7, 40, "X", {{7, 40}}, {8, 1}},
      {"two characters do not fit at column 40", 1, 40, "XY", {{2, 1}, {2, 2}}, {3, 1}},
      {"two characters fill the row exactly", 3, 39, "XY", {{3, 39}, {3, 40}}, {4, 1}},
      {"39 characters do not fit at column 3", 5, 3, std::string(39, 'M'), movedRun, {7, 1}},
      {"41 characters from column 1 are not moved", 3, 1, forty + "Z", longRun, {5, 1}},
      {"the empty text only ends the line", 10, 20, "", {}, {11, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(0x99);
    Write(c.row, c.column, 200, c.text);
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
      EXPECT_TRUE(CellShows(c.cells[k].first, c.cells[k].second,
                            static_cast<unsigned char>(c.text[k]), 200));
    }
    // No other cell written and nothing scrolled.
    EXPECT_EQ(ChangedOutside(c.cells, 0x99), 0);
    EXPECT_EQ(Cursor(), c.cursorAfter);
  }
}

TEST_F(TextTest, LineEndsOnRows24And25ScrollRowsOneTo24Only) {
  struct Case {
    int row;
    bool scrolls;
  };
  for (const Case c : {Case{23, false}, Case{24, true}, Case{25, true}}) {
    SCOPED_TRACE(c.row);
    MarkTextRows();
    Write(c.row, 1, 200, "\xDB");
    EXPECT_EQ(Cursor(), std::make_pair(24, 1));
    if (!c.scrolls) {
      EXPECT_TRUE(CellShows(23, 1, 219, 200));
      for (int r = 1; r <= 25; ++r) EXPECT_TRUE(CellIs(r, 2, static_cast<std::uint8_t>(r)));
      continue;
    }
    // Rows 2..24 moved up by one text row, row 24 is cleared, row 25 is as it was.
    for (int r = 1; r <= 23; ++r) {
      EXPECT_TRUE(CellIs(r, 2, static_cast<std::uint8_t>(r + 1))) << "row " << r;
      EXPECT_TRUE(CellIs(r, 40, static_cast<std::uint8_t>(r + 1))) << "row " << r;
    }
    EXPECT_TRUE(CellIs(24, 1, 0));
    EXPECT_TRUE(CellIs(24, 40, 0));
    EXPECT_TRUE(CellIs(25, 2, 25));
    // The block drawn before the line end moved with its row; on row 25 it stays.
    if (c.row == 24) {
      EXPECT_TRUE(CellShows(23, 1, 219, 200));
      EXPECT_TRUE(CellIs(25, 1, 25));
    } else {
      EXPECT_TRUE(CellShows(25, 1, 219, 200));
      EXPECT_TRUE(CellIs(23, 1, 24));
    }
  }
}

using testing_support::ErrorOf;

TEST_F(TextTest, RejectedCursorPositionsLeaveTheCursor) {
  const std::pair<int, int> rejected[] = {{0, 1},  {26, 1},     {100, 1}, {255, 1}, {256, 1},
                                          {-1, 1}, {1, 0},      {1, 41},  {1, 255}, {1, 256},
                                          {1, -1}, {-32768, 1}, {0, 0}};
  // Not a structured binding: the lambda captures them, which clang before 16 refuses.
  for (const auto& [rowValue, columnValue] : rejected) {
    const int row = rowValue, column = columnValue;
    SCOPED_TRACE(testing::Message() << row << ", " << column);
    runtime::SetTextCursor(pc, 3, 4);
    EXPECT_EQ(ErrorOf([&] {
                runtime::SetTextCursor(pc, static_cast<std::int16_t>(row),
                                       static_cast<std::int16_t>(column));
              }),
              runtime::kIllegalFunctionCall);
    EXPECT_EQ(Cursor(), std::make_pair(3, 4));
  }
  const std::pair<int, int> accepted[] = {{1, 1}, {24, 40}, {25, 1}, {25, 40}};
  for (const auto& [rowValue, columnValue] : accepted) {
    const int row = rowValue, column = columnValue;
    SCOPED_TRACE(testing::Message() << row << ", " << column);
    EXPECT_EQ(ErrorOf([&] {
                runtime::SetTextCursor(pc, static_cast<std::int16_t>(row),
                                       static_cast<std::int16_t>(column));
              }),
              0);
    EXPECT_EQ(Cursor(), std::make_pair(row, column));
  }
}

TEST_F(TextTest, RejectedColoursLeaveTheColour) {
  for (const int colour : {-1, 256, 1000, -32768, 32767}) {
    SCOPED_TRACE(colour);
    runtime::SetTextColour(pc, 9);
    EXPECT_EQ(ErrorOf([&] { runtime::SetTextColour(pc, static_cast<std::int16_t>(colour)); }),
              runtime::kIllegalFunctionCall);
    EXPECT_EQ(pc.screen.textScreen.colour, 9);
  }
  EXPECT_EQ(ErrorOf([&] { runtime::SetTextColour(pc, 15, std::int16_t{0}); }),
            runtime::kIllegalFunctionCall);
  EXPECT_EQ(pc.screen.textScreen.colour, 9);
  for (const int colour : {0, 255}) {
    runtime::SetTextColour(pc, static_cast<std::int16_t>(colour));
    EXPECT_EQ(pc.screen.textScreen.colour, colour);
  }
}

TEST_F(TextTest, RedirectedOutputGetsTheBytesAndCrLfInsteadOfTheScreen) {
  pc.outputIsConsole = false;
  Fill(0x33);
  Write(1, 1, 15, effects::kNote);
  Write(7, 40, 40, "\xDB");
  Write(2, 5, 255, "");
  Write(1, 40, 70, "ab");
  EXPECT_EQ(host.standardOutput, std::string(effects::kNote) + "\r\n\xDB\r\n\r\nab\r\n");
  EXPECT_EQ(Count(0x33), 64000);
}

// What a reader reads of a line: the blanks, blocks and control codes around its text are
// left out, those inside it kept.
TEST(ReadableText, TrimsWhatIsNotTextAtBothEnds) {
  struct Case {
    std::string_view line;
    std::string_view text;
  };
  const Case cases[] = {
      {"Note: This intro is written in BASIC", "Note: This intro is written in BASIC"},
      {"  two words \xDB\xDB\xDB", "two words"},
      {"\xDB\xDB x\xDB"
       "y \xDB",
       "x\xDBy"},
      {"        \xDB\xDB\xDB\xDB", ""},
      {"", ""},
      {"~!", "~!"},
      {"\x7F"
       "a"
       "\x1F",
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    EXPECT_EQ(runtime::ReadableText(c.line), c.text);
  }
}

}  // namespace
