// Screen services: the state after the mode set, the flood fill's region, clearing, the byte
// store's conversions and the palette port writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "runtime/pc.h"
#include "runtime/run_error.h"
#include "tests/error_code.h"
#include "tests/number_helpers.h"
#include "tests/screen_probe.h"

namespace {

using testing_support::ErrorOf;
using testing_support::Ratio;

class ScreenTest : public testing_support::ScreenProbe {
 protected:
  std::uint8_t PaletteEntry(int index, int component) {
    return pc.screen.palette[index * 3 + component];
  }
};

TEST_F(ScreenTest, ModeSetGivesBlankMemoryAndTheDefaultPalette) {
  pc.screen.FillRun(0, runtime::kSegmentBytes, 0x55);
  pc.screen.SetScreenMode(13);
  EXPECT_TRUE(pc.screen.InGraphicsMode());
  EXPECT_TRUE(std::all_of(pc.screen.Bytes().begin(), pc.screen.Bytes().end(),
                          [](auto b) { return b == 0; }));
  struct Entry {
    int index, red, green, blue;
  };
  const Entry entries[] = {{0, 0, 0, 0},      {1, 0, 0, 42},    {2, 0, 42, 0},    {4, 42, 0, 0},
                           {6, 42, 21, 0},    {14, 63, 63, 21}, {15, 63, 63, 63}, {16, 0, 0, 0},
                           {23, 24, 24, 24},  {31, 63, 63, 63}, {32, 0, 0, 63},   {40, 63, 0, 0},
                           {56, 31, 31, 63},  {80, 45, 45, 63}, {104, 0, 0, 28},  {128, 14, 14, 28},
                           {152, 20, 20, 28}, {176, 0, 0, 16},  {200, 8, 8, 16},  {224, 11, 11, 16},
                           {247, 11, 12, 16}, {248, 0, 0, 0},   {255, 0, 0, 0}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(PaletteEntry(e.index, 0), e.red);
    EXPECT_EQ(PaletteEntry(e.index, 1), e.green);
    EXPECT_EQ(PaletteEntry(e.index, 2), e.blue);
  }
  EXPECT_EQ(pc.screen.textScreen.row, 1);
  EXPECT_EQ(pc.screen.textScreen.column, 1);
  EXPECT_EQ(pc.screen.textScreen.colour, 15);
  EXPECT_EQ(pc.screen.background, 0);
}

TEST_F(ScreenTest, ModeSetFailsForOtherModesAndWithoutADisplay) {
  EXPECT_EQ(ErrorOf([&] { pc.screen.SetScreenMode(12); }), runtime::kIllegalFunctionCall)
      << "mode 12";
  host.graphicsAvailable = false;
  EXPECT_EQ(ErrorOf([&] { pc.screen.SetScreenMode(13); }), runtime::kIllegalFunctionCall)
      << "no display";
  EXPECT_FALSE(pc.screen.InGraphicsMode());
}

TEST_F(ScreenTest, FloodFillOfTheBlankScreenPaintsEverything) {
  pc.screen.SetScreenMode(13);
  pc.screen.FloodFill(160, 100, 15);
  EXPECT_EQ(Count(15), 64000);
  EXPECT_EQ(pc.screen.Bytes()[64000], 0) << "the fill stays inside the visible picture";
}

TEST_F(ScreenTest, FloodFillStopsAtTheBorderColourOnly) {
  pc.screen.SetScreenMode(13);
  // A box of colour 15 from (10,10) to (30,20), with stray pixels of other colours inside and
  // outside it, and a diagonal wall of 15 across the right part of the screen.
  for (int x = 10; x <= 30; ++x) {
    SetPixel(x, 10, 15);
    SetPixel(x, 20, 15);
  }
  for (int y = 10; y <= 20; ++y) {
    SetPixel(10, y, 15);
    SetPixel(30, y, 15);
  }
  SetPixel(15, 15, 3);
  SetPixel(300, 100, 9);
  for (int i = 0; i < 200; ++i) SetPixel(120 + i < 320 ? 120 + i : 319, i, 15);

  pc.screen.FloodFill(20, 15, 15);
  for (int y = 11; y <= 19; ++y) {
    for (int x = 11; x <= 29; ++x) ASSERT_EQ(Pixel(x, y), 15) << x << "," << y;
  }
  EXPECT_EQ(Pixel(15, 15), 15) << "a pixel of another colour is painted over";
  EXPECT_EQ(Pixel(9, 15), 0) << "outside the box";
  EXPECT_EQ(Pixel(40, 40), 0);

  // From the left of the diagonal: the fill must not leak through it diagonally.
  pc.screen.FloodFill(0, 199, 15);
  EXPECT_EQ(Pixel(0, 0), 15);
  EXPECT_EQ(Pixel(100, 150), 15);
  EXPECT_EQ(Pixel(121, 0), 0) << "right of the diagonal";
  EXPECT_EQ(Pixel(300, 100), 9);
  EXPECT_EQ(Pixel(319, 100), 0);
  EXPECT_EQ(Pixel(0, 150), 15);
}

TEST_F(ScreenTest, FloodFillFromABorderPixelOrOutsideChangesNothing) {
  pc.screen.SetScreenMode(13);
  SetPixel(5, 5, 7);
  const auto before = pc.screen.Bytes();
  pc.screen.FloodFill(5, 5, 7);
  pc.screen.FloodFill(-1, 5, 7);
  pc.screen.FloodFill(320, 5, 7);
  pc.screen.FloodFill(5, 200, 7);
  EXPECT_EQ(pc.screen.Bytes(), before);
}

TEST_F(ScreenTest, ClearScreenBlanksThePictureAndHomesTheCursor) {
  pc.screen.SetScreenMode(13);
  pc.screen.FloodFill(0, 0, 15);
  pc.screen.textScreen.row = 7;
  pc.screen.textScreen.column = 12;
  pc.screen.textScreen.colour = 200;
  pc.screen.ClearScreen();
  EXPECT_EQ(Count(0), 64000);
  EXPECT_EQ(pc.screen.textScreen.row, 1);
  EXPECT_EQ(pc.screen.textScreen.column, 1);
  EXPECT_EQ(pc.screen.textScreen.colour, 200) << "the colour stays";
}

TEST_F(ScreenTest, StoreByteConvertsOffsetAndValue) {
  pc.screen.SetScreenMode(13);
  pc.screen.StoreByte(100, Ratio(2554, 10));
  EXPECT_EQ(pc.screen.Bytes()[100], 255);
  pc.screen.StoreByte(101, 256);
  EXPECT_EQ(pc.screen.Bytes()[101], 0) << "low 8 bits";
  pc.screen.StoreByte(320 * 5 + Ratio(161, 2), 9);  // half to even: column 80
  EXPECT_EQ(Pixel(80, 5), 9);
  pc.screen.StoreByte(320 * 5 + Ratio(163, 2), 9);  // column 82
  EXPECT_EQ(Pixel(82, 5), 9);
  pc.screen.StoreByte(64000, 33);
  EXPECT_EQ(pc.screen.Bytes()[64000], 33) << "beyond the picture, inside the segment";
  EXPECT_EQ(pc.screen.Framebuffer().size(), 64000u);
  pc.screen.StoreByte(-1, 44);
  EXPECT_EQ(pc.screen.Bytes()[65535], 44);
  EXPECT_EQ(pc.screen.LoadByte(-1), 44);
  EXPECT_EQ(pc.screen.LoadByte(Ratio(161, 2) + 1600), 9);
}

// The stores of bytes computed already, each against the segment as a plain array: exactly
// its own bytes change, the segment's last bytes included, and a run moved onto itself
// (up or down by less than its length) arrives in order.
TEST_F(ScreenTest, StoresOfComputedBytesChangeTheirBytesOnly) {
  using Segment = std::array<std::uint8_t, runtime::kSegmentBytes>;
  const std::array<std::uint8_t, 5> run = {1, 2, 3, 4, 5};
  const std::array<std::uint16_t, 3> offsets = {7, 65535, 3};
  struct Case {
    const char* name;
    void (*store)(runtime::Screen&, const std::array<std::uint8_t, 5>&,
                  const std::array<std::uint16_t, 3>&);
    void (*expect)(Segment&, const std::array<std::uint8_t, 5>&,
                   const std::array<std::uint16_t, 3>&);
  };
  const Case cases[] = {
      {"a byte", [](runtime::Screen& s, auto&, auto&) { s.StoreAt(65535, 9); },
       [](Segment& e, auto&, auto&) { e[65535] = 9; }},
      {"a run", [](runtime::Screen& s, auto& r, auto&) { s.StoreRun(65531, r.data(), r.size()); },
       [](Segment& e, auto& r, auto&) { std::copy(r.begin(), r.end(), e.begin() + 65531); }},
      {"a fill", [](runtime::Screen& s, auto&, auto&) { s.FillRun(319, 322, 8); },
       [](Segment& e, auto&, auto&) { std::fill_n(e.begin() + 319, 322, 8); }},
      {"a byte at each offset", [](runtime::Screen& s, auto&, auto& o) { s.StoreAtEach(o, 6); },
       [](Segment& e, auto&, auto& o) {
         for (const std::uint16_t at : o) e[at] = 6;
       }},
      {"a run moved down onto itself",
       [](runtime::Screen& s, auto&, auto&) { s.MoveRun(100, 102, 50); },
       [](Segment& e, auto&, auto&) {
         std::copy(e.begin() + 102, e.begin() + 152, e.begin() + 100);
       }},
      {"a run moved up onto itself",
       [](runtime::Screen& s, auto&, auto&) { s.MoveRun(102, 100, 50); },
       [](Segment& e, auto&, auto&) {
         std::copy_backward(e.begin() + 100, e.begin() + 150, e.begin() + 152);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Segment expected;
    for (std::size_t i = 0; i < expected.size(); ++i)
      expected[i] = static_cast<std::uint8_t>(i * 7 + 1);
    pc.screen.StoreRun(0, expected.data(), expected.size());
    c.store(pc.screen, run, offsets);
    c.expect(expected, run, offsets);
    ASSERT_EQ(pc.screen.Bytes(), expected);
  }
}

TEST_F(ScreenTest, PaletteWritesRoundAndKeepSixBits) {
  pc.screen.SetScreenMode(13);
  pc.screen.WritePaletteEntry(10, Ratio(63, 2), Ratio(1, 2), Ratio(3, 2));
  EXPECT_EQ(PaletteEntry(10, 0), 32);
  EXPECT_EQ(PaletteEntry(10, 1), 0);
  EXPECT_EQ(PaletteEntry(10, 2), 2);
  pc.screen.WritePaletteEntry(Ratio(2554, 10), 64, 127, 63);
  EXPECT_EQ(PaletteEntry(255, 0), 0);
  EXPECT_EQ(PaletteEntry(255, 1), 63);
  EXPECT_EQ(PaletteEntry(255, 2), 63);
}

}  // namespace
