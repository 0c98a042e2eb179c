// The layout of the half-block picture and its area-averaging scaler. Both axes are scaled the
// same way: a destination position covers an interval of the source, and every source pixel
// counts with the length of its overlap, in whole units (no rounding until the final division).
#include "platform/terminal/half_blocks.h"

#include <algorithm>
#include <utility>

#include "platform/dac_colour.h"

namespace platform::terminal {
namespace {

constexpr int kWidth = runtime::kScreenWidth;
constexpr int kHeight = runtime::kScreenHeight;

// x / d rounded to nearest, for non-negative x and positive d.
int RoundDiv(int x, int d) { return (x + d / 2) / d; }

}  // namespace

PictureLayout FitHalfBlocks(int columns, int rows) {
  PictureLayout layout;
  columns = std::clamp(columns, 0, kMostColumns);
  rows = std::clamp(rows, 0, kMostRows);
  layout.columns = columns;
  layout.rows = rows;
  if (columns <= 0 || rows <= 0) return layout;
  // A cell is one unit wide and two tall: 4:3 is width : 2 * height = 4 : 3.
  if (columns * 3 <= rows * 8) {
    layout.width = columns;
    layout.height = std::max(1, RoundDiv(columns * 3, 8));
  } else {
    layout.height = rows;
    layout.width = std::max(1, RoundDiv(rows * 8, 3));
  }
  if (columns >= kWidth && 2 * rows >= kHeight) {
    layout.width = kWidth;
    layout.height = kHeight / 2;
  }
  layout.left = (columns - layout.width) / 2;
  layout.top = (rows - layout.height) / 2;
  return layout;
}

void PaletteToRgb(runtime::PaletteView palette, std::array<Rgb, 256>& rgb) {
  for (std::size_t entry = 0; entry < rgb.size(); ++entry) {
    const std::uint8_t* p = &palette[entry * 3];
    rgb[entry] = (Rgb{WidenComponent(p[0])} << 16) | (Rgb{WidenComponent(p[1])} << 8) |
                 Rgb{WidenComponent(p[2])};
  }
}

void HalfBlockScaler::BuildAxis(int sourceSize, int destinationSize, Axis& axis) {
  // Destination position i covers [i * sourceSize, (i + 1) * sourceSize); source pixel s covers
  // [s * destinationSize, (s + 1) * destinationSize). Each position's weights sum to sourceSize.
  axis.shares.clear();
  axis.first.assign(static_cast<std::size_t>(destinationSize) + 1, 0);
  for (int i = 0; i < destinationSize; ++i) {
    axis.first[static_cast<std::size_t>(i)] = static_cast<int>(axis.shares.size());
    const int begin = i * sourceSize;
    const int end = begin + sourceSize;
    for (int s = begin / destinationSize; s < sourceSize && s * destinationSize < end; ++s) {
      const int overlap =
          std::min(end, (s + 1) * destinationSize) - std::max(begin, s * destinationSize);
      if (overlap > 0) axis.shares.push_back({s, static_cast<std::uint32_t>(overlap)});
    }
  }
  axis.first[static_cast<std::size_t>(destinationSize)] = static_cast<int>(axis.shares.size());
}

void HalfBlockScaler::Resize(int newWidth, int newHeight) {
  // Everything is made first and taken only when all of it could be had.
  const int madeWidth = std::max(newWidth, 0);
  const int madeHeight = std::max(newHeight, 0);
  Axis madeColumns, madeHalfRows;
  BuildAxis(kWidth, madeWidth, madeColumns);
  BuildAxis(kHeight, 2 * madeHeight, madeHalfRows);
  std::vector<std::uint32_t> madeSums(
      static_cast<std::size_t>(kHeight) * static_cast<std::size_t>(madeWidth) * 3, 0);
  width = madeWidth;
  height = madeHeight;
  columns = std::move(madeColumns);
  halfRows = std::move(madeHalfRows);
  rowSums = std::move(madeSums);
}

void HalfBlockScaler::Scale(runtime::FramebufferView framebuffer, const std::array<Rgb, 256>& rgb,
                            std::span<CellColours> cells) {
  const auto w = static_cast<std::size_t>(width);
  if (width == kWidth && 2 * height == kHeight) {  // pixel for pixel
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
      const std::uint8_t* upper = &framebuffer[2 * row * w];
      const std::uint8_t* lower = upper + w;
      for (std::size_t x = 0; x < w; ++x) cells[row * w + x] = {rgb[upper[x]], rgb[lower[x]]};
    }
    return;
  }
  // Across: every source row into `width` sums per component.
  for (std::size_t y = 0; y < static_cast<std::size_t>(kHeight); ++y) {
    const std::uint8_t* line = &framebuffer[y * static_cast<std::size_t>(kWidth)];
    std::uint32_t* sums = &rowSums[y * w * 3];
    for (std::size_t i = 0; i < w; ++i) {
      std::uint32_t r = 0, g = 0, b = 0;
      for (int k = columns.first[i]; k < columns.first[i + 1]; ++k) {
        const Share share = columns.shares[static_cast<std::size_t>(k)];
        const Rgb colour = rgb[line[share.source]];
        r += share.weight * (colour >> 16);
        g += share.weight * ((colour >> 8) & 0xFF);
        b += share.weight * (colour & 0xFF);
      }
      sums[3 * i] = r;
      sums[3 * i + 1] = g;
      sums[3 * i + 2] = b;
    }
  }
  // Down: every half row from the row sums; the weights of a half-pixel total 320 * 200.
  constexpr std::uint32_t kTotal = std::uint32_t{kWidth} * std::uint32_t{kHeight};
  for (std::size_t j = 0; j < 2 * static_cast<std::size_t>(height); ++j) {
    for (std::size_t i = 0; i < w; ++i) {
      std::uint32_t r = 0, g = 0, b = 0;
      for (int k = halfRows.first[j]; k < halfRows.first[j + 1]; ++k) {
        const Share share = halfRows.shares[static_cast<std::size_t>(k)];
        const std::uint32_t* sums = &rowSums[(static_cast<std::size_t>(share.source) * w + i) * 3];
        r += share.weight * sums[0];
        g += share.weight * sums[1];
        b += share.weight * sums[2];
      }
      const Rgb colour = (((r + kTotal / 2) / kTotal) << 16) | (((g + kTotal / 2) / kTotal) << 8) |
                         ((b + kTotal / 2) / kTotal);
      CellColours& cell = cells[(j / 2) * w + i];
      if (j % 2 == 0) {
        cell.upper = colour;
      } else {
        cell.lower = colour;
      }
    }
  }
}

}  // namespace platform::terminal
