// The half-block picture: where it goes on terminals of several sizes, the area averaging
// against cells worked out by hand, and the 256-colour mapping.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/terminal/half_blocks.h"
#include "platform/terminal/xterm_colours.h"

namespace {

using platform::terminal::CellColours;
using platform::terminal::FitHalfBlocks;
using platform::terminal::HalfBlockScaler;
using platform::terminal::PictureLayout;
using platform::terminal::Rgb;

TEST(HalfBlockLayout, FitsFourToThreeCentredOrShowsEveryPixel) {
  struct Case {
    int columns, rows;
    PictureLayout expected;
  };
  const Case cases[] = {
      {80, 24, {80, 24, 8, 0, 64, 24}},          // rows limit: 24 rows are 48 pixels, 64 wide
      {80, 40, {80, 40, 0, 5, 80, 30}},          // columns limit: 80 wide, 60 pixels tall
      {200, 60, {200, 60, 20, 0, 160, 60}},      //
      {400, 150, {400, 150, 40, 25, 320, 100}},  // 4:3 larger than the pixels: every pixel once
      {320, 100, {320, 100, 0, 0, 320, 100}},    // 4:3 would drop pixels: every pixel instead
      {330, 110, {330, 110, 5, 5, 320, 100}},    //
      {320, 120, {320, 120, 0, 10, 320, 100}},   //
      // A terminal larger than twice the picture each way is used up to that size.
      {700, 100, {640, 100, 160, 0, 320, 100}},
      {1000, 50, {640, 50, 253, 0, 133, 50}},
      {65535, 65535, {640, 200, 160, 50, 320, 100}},
      {1, 1, {1, 1, 0, 0, 1, 1}},    // the smallest picture
      {0, 10, {0, 10, 0, 0, 0, 0}},  // no cells, no picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    EXPECT_EQ(FitHalfBlocks(c.columns, c.rows), c.expected);
  }
}

class HalfBlockScaling : public testing::Test {
 protected:
  HalfBlockScaling() {
    std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
    // 1: white, 2: red, 3: the VGA's middle grey (32 widens to 130).
    const std::uint8_t entries[][3] = {{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {32, 32, 32}};
    for (std::size_t e = 0; e < 4; ++e) {
      for (std::size_t c = 0; c < 3; ++c) palette[e * 3 + c] = entries[e][c];
    }
    platform::terminal::PaletteToRgb(runtime::PaletteView(palette), rgb);
  }

  std::vector<CellColours> Scale(int width, int height) {
    HalfBlockScaler scaler;
    scaler.Resize(width, height);
    std::vector<CellColours> cells(static_cast<std::size_t>(width * height));
    scaler.Scale(runtime::FramebufferView(framebuffer), rgb, cells);
    return cells;
  }
  void Pixel(int x, int y, std::uint8_t colour) {
    framebuffer[static_cast<std::size_t>(y * 320 + x)] = colour;
  }

  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<Rgb, 256> rgb{};
};

TEST_F(HalfBlockScaling, PaletteWidening) {
  EXPECT_EQ(rgb[0], 0x000000u);
  EXPECT_EQ(rgb[1], 0xFFFFFFu);
  EXPECT_EQ(rgb[2], 0xFF0000u);
  EXPECT_EQ(rgb[3], 0x828282u);
}

TEST_F(HalfBlockScaling, PixelForPixelKeepsEveryPixel) {
  Pixel(5, 6, 1);  // row 6: cell row 3, upper half
  Pixel(5, 7, 2);  // row 7: the same cell, lower half
  Pixel(319, 199, 3);
  const std::vector<CellColours> cells = Scale(320, 100);
  EXPECT_EQ(cells[3 * 320 + 5], (CellColours{0xFFFFFF, 0xFF0000}));
  EXPECT_EQ(cells[99 * 320 + 319], (CellColours{0x000000, 0x828282}));
  EXPECT_EQ(cells[0], (CellColours{0, 0}));
}

TEST_F(HalfBlockScaling, HalvingAveragesFourPixels) {
  // 160x50 cells: each half cell is a 2x2 block. One white pixel is a quarter of its block.
  Pixel(0, 0, 1);
  Pixel(2, 2, 1);  // cell (1, 0)'s lower half: a quarter white
  Pixel(3, 3, 1);  // and another quarter: half white
  const std::vector<CellColours> cells = Scale(160, 50);
  EXPECT_EQ(cells[0], (CellColours{0x404040, 0}));  // 255 / 4 = 63.75 rounds to 64
  EXPECT_EQ(cells[1], (CellColours{0, 0x808080}));  // 510 / 4 = 127.5 rounds to 128
  EXPECT_EQ(cells[2], (CellColours{0, 0}));
}

TEST_F(HalfBlockScaling, ColumnsShareTheSplitPixel) {
  // Three columns: each covers 106 2/3 pixels. Pixels 0..106 white: column 0 is all white
  // (pixel 106 gives it two thirds of itself), column 1 gets a third of pixel 106 out of its
  // 106 2/3: 255 * (1/3) / (320/3) = 0.8 rounds to 1. Column 2 stays black.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 107; ++x) Pixel(x, y, 1);
  }
  const std::vector<CellColours> cells = Scale(3, 1);
  EXPECT_EQ(cells[0], (CellColours{0xFFFFFF, 0xFFFFFF}));
  EXPECT_EQ(cells[1], (CellColours{0x010101, 0x010101}));
  EXPECT_EQ(cells[2], (CellColours{0, 0}));
}

TEST_F(HalfBlockScaling, HalfRowsShareTheSplitRow) {
  // One column, three rows: six half rows of 33 1/3 source rows. Rows 0..33 red: half row 0
  // is red; half row 1 gets two thirds of row 33 out of its 33 1/3: 255 * 0.02 = 5.1 -> 5.
  // A single white pixel anywhere in column 0 of row 150 adds 255 / (320 * 33 1/3).
  for (int y = 0; y < 34; ++y) {
    for (int x = 0; x < 320; ++x) Pixel(x, y, 2);
  }
  const std::vector<CellColours> cells = Scale(1, 3);
  EXPECT_EQ(cells[0], (CellColours{0xFF0000, 0x050000}));
  EXPECT_EQ(cells[1], (CellColours{0, 0}));
  EXPECT_EQ(cells[2], (CellColours{0, 0}));
}

TEST_F(HalfBlockScaling, AThinSparkStaysVisibleAt80x24) {
  // A single white pixel in a 5x4 pixel area of the 64x24 picture: 255 / 20.8 rounds to 12.
  // Dropping pixels instead would lose it in most positions.
  Pixel(101, 51, 1);
  const std::vector<CellColours> cells = Scale(64, 24);
  // Column 101 * 64 / 320 = 20.2: inside column 20; row 51 * 48 / 200 = 12.24: half row 12.
  const CellColours cell = cells[6 * 64 + 20];
  EXPECT_GT(cell.upper & 0xFF, 0u);
  EXPECT_EQ(cell.upper, 0x0C0C0Cu);
}

TEST(XtermColours, CubeAndGreyRamp) {
  using platform::terminal::XtermColour;
  EXPECT_EQ(XtermColour(16), 0x000000u);
  EXPECT_EQ(XtermColour(67), 0x5F87AFu);  // 51 = 1, 2, 3 in the cube
  EXPECT_EQ(XtermColour(196), 0xFF0000u);
  EXPECT_EQ(XtermColour(231), 0xFFFFFFu);
  EXPECT_EQ(XtermColour(232), 0x080808u);
  EXPECT_EQ(XtermColour(255), 0xEEEEEEu);
}

TEST(XtermColours, NearestInLab) {
  struct Case {
    Rgb colour;
    int entry;
  };
  const Case cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x5F87AF, 67},  // exact cube colours
      {0x808080, 244},                                                    // exact grey ramp
      {0x828282, 244},  // the VGA's grey 32: 128 in the ramp beats 135 in the cube
      {0x0000AA, 19},   // the VGA's blue: 0000AF, not 000087 or 0000D7
      {0x303030, 236},  // dark grey: the ramp's 48, not the cube's black or 5F5F5F
      {0x0A0A0A, 232},  // near black: the ramp's 8, not the cube's 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour);
    EXPECT_EQ(platform::terminal::NearestXtermEntry(c.colour), c.entry);
  }
}

TEST(XtermColours, CachedMapAgreesAtTheVgaPrecision) {
  platform::terminal::XtermColourMap map;
  for (std::uint32_t v = 0; v < 64; v += 3) {
    const Rgb widened = (v << 2) | (v >> 4);
    const Rgb colour = (widened << 16) | ((((63 - v) << 2) | ((63 - v) >> 4)) << 8) | widened;
    SCOPED_TRACE(testing::Message() << std::hex << colour);
    EXPECT_EQ(map.Map(colour), platform::terminal::NearestXtermEntry(colour));
    EXPECT_EQ(map.Map(colour), map.Map(colour ^ 0x010101));  // the low bits do not count
  }
}

}  // namespace
