// The 320x200 picture as terminal cells: each cell shows two pixels one above the other with
// the upper-half-block character, the upper pixel in the foreground colour and the lower one in
// the background colour. The picture keeps the 4:3 aspect of the monitor (a cell is about twice
// as tall as it is wide) and is scaled to the terminal by averaging the pixels each half cell
// covers, so thin sparks and text stay visible when it shrinks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/host.h"

namespace platform::terminal {

// 0xRRGGBB, 8 bits per component.
using Rgb = std::uint32_t;

// The colours of one cell: its upper and lower half.
struct CellColours {
  std::uint32_t upper = 0;
  std::uint32_t lower = 0;
  bool operator==(const CellColours&) const = default;
};

// Where the picture goes on a terminal of columns x rows cells, all counted in cells.
struct PictureLayout {
  int columns = 0;  // the terminal
  int rows = 0;
  int left = 0;  // the picture's first column and row, from 0
  int top = 0;
  int width = 0;  // the picture, in cells; it is 2 * height pixels tall
  int height = 0;
  bool operator==(const PictureLayout&) const = default;
};

// The screen a layout covers is at most this many cells: twice the largest picture each way. A
// larger terminal (a pty may say 65535x65535) gets the picture centred in its first cells, and
// the rest stays as its alternate screen starts, blank, rather than buffers of gigabytes.
inline constexpr int kMostColumns = 2 * runtime::kScreenWidth;
inline constexpr int kMostRows = runtime::kScreenHeight;

// The largest 4:3 picture that fits, centred. A terminal of at least 320x100 cells shows the
// picture pixel for pixel, never larger (the 320x200 pixels fill no more cells), even where 4:3
// would have to drop pixels (at a slightly flatter aspect). Empty (width 0) for a terminal
// without cells. The columns and rows are the terminal's, up to kMostColumns and kMostRows.
PictureLayout FitHalfBlocks(int columns, int rows);

// The palette as 0xRRGGBB, each 6-bit component widened to 8 bits.
void PaletteToRgb(runtime::PaletteView palette, std::array<Rgb, 256>& rgb);

// Scales the framebuffer to a width x (2 * height) picture by area averaging. The weights are
// worked out once per size; Scale allocates nothing.
class HalfBlockScaler {
 public:
  // Allocates; on failure (std::bad_alloc) the scaler is as it was.
  void Resize(int width, int height);
  int Width() const { return width; }
  int Height() const { return height; }

  // Fills `cells` (width * height, row by row) with the averaged colours of the picture.
  void Scale(runtime::FramebufferView framebuffer, const std::array<Rgb, 256>& rgb,
             std::span<CellColours> cells);

 private:
  // One source pixel's (or row's) share of a destination column (or half row).
  struct Share {
    int source = 0;
    std::uint32_t weight = 0;
  };
  // Shares of each destination position, flat, with the first index of each position.
  struct Axis {
    std::vector<Share> shares;
    std::vector<int> first;  // size positions + 1
  };
  static void BuildAxis(int sourceSize, int destinationSize, Axis& axis);

  int width = 0;
  int height = 0;
  Axis columns;
  Axis halfRows;
  std::vector<std::uint32_t> rowSums;  // 200 rows x width columns x 3 components
};

}  // namespace platform::terminal
