// The fixture of the tests of what is drawn: a PC on a fake host, and probes of its picture (a
// pixel by its coordinates, the count of a value, whether a text cell shows a glyph).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/pc.h"
#include "runtime/text.h"
#include "runtime/vga.h"
#include "tests/fake_host.h"

namespace testing_support {

class ScreenProbe : public testing::Test {
 protected:
  ScreenProbe() : pc(host, runtime::Settings{}) {}

  std::uint8_t Pixel(int x, int y) const { return pc.screen.Bytes()[Offset(x, y)]; }
  void SetPixel(int x, int y, std::uint8_t value) {
    pc.screen.StoreAt(static_cast<std::uint16_t>(Offset(x, y)), value);
  }
  // Gives every pixel of the picture (not the rest of the segment) the value.
  void Fill(std::uint8_t value) { pc.screen.FillRun(0, runtime::kFramebufferBytes, value); }
  // The pixels of the picture that hold the value.
  int Count(int value) const {
    return static_cast<int>(std::count(
        pc.screen.Bytes().begin(), pc.screen.Bytes().begin() + runtime::kFramebufferBytes, value));
  }

  // Text cell (row, column), both from 1, shows the glyph of code 0..255: its set pixels in
  // colour, all others 0.
  testing::AssertionResult CellShows(int row, int column, int code, int colour) const {
    for (int y = 0; y < 8; ++y) {
      const std::uint8_t bits = runtime::kFont8x8[static_cast<std::size_t>(code * 8 + y)];
      for (int x = 0; x < 8; ++x) {
        const int expected = (bits & (0x80 >> x)) != 0 ? colour : 0;
        const int actual = Pixel(8 * (column - 1) + x, 8 * (row - 1) + y);
        if (actual != expected) {
          return testing::AssertionFailure()
                 << "cell (" << row << ", " << column << ") pixel (" << x << ", " << y << ") is "
                 << actual << ", expected " << expected << " for code " << code;
        }
      }
    }
    return testing::AssertionSuccess();
  }
  testing::AssertionResult CellShows(int row, int column, char character, int colour) const {
    return CellShows(row, column, static_cast<int>(static_cast<unsigned char>(character)), colour);
  }
  // Every pixel of text cell (row, column) holds the value.
  testing::AssertionResult CellIs(int row, int column, std::uint8_t value) const {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int actual = Pixel(8 * (column - 1) + x, 8 * (row - 1) + y);
        if (actual != value) {
          return testing::AssertionFailure()
                 << "cell (" << row << ", " << column << ") pixel (" << x << ", " << y << ") is "
                 << actual << ", not " << int{value};
        }
      }
    }
    return testing::AssertionSuccess();
  }

  FakeHost host;
  runtime::Pc pc;

 private:
  static std::size_t Offset(int x, int y) {
    return static_cast<std::size_t>(y * runtime::kScreenWidth + x);
  }
};

}  // namespace testing_support
