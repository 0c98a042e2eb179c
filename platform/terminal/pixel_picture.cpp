// The layout of the pixel picture, the maps from picture pixels to framebuffer pixels (nearest
// neighbour: whole multiples repeat each pixel, a picture smaller than 320x240 drops some),
// and the one change detector both image protocols use.
#include "platform/terminal/pixel_picture.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/dac_colour.h"

namespace platform::terminal {
namespace {

constexpr int kBaseWidth = 320;  // the monitor's 4:3 picture of 320x200 pixels
constexpr int kBaseHeight = 240;

}  // namespace

PixelLayout FitPixels(int columns, int rows, int cellWidth, int cellHeight, int spareRows,
                      int maxScale) {
  PixelLayout layout;
  layout.columns = columns;
  layout.rows = rows;
  layout.cellWidth = cellWidth;
  layout.cellHeight = cellHeight;
  const std::int64_t areaWidth = static_cast<std::int64_t>(std::max(columns, 0)) * cellWidth;
  const std::int64_t areaHeight =
      static_cast<std::int64_t>(std::max(rows - spareRows, 0)) * cellHeight;
  if (cellWidth <= 0 || cellHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return layout;
  const std::int64_t scale =
      std::min<std::int64_t>({areaWidth / kBaseWidth, areaHeight / kBaseHeight, maxScale});
  std::int64_t width = kBaseWidth * scale, height = kBaseHeight * scale;
  if (scale < 1) {
    width = std::min(areaWidth, areaHeight * 4 / 3);
    height = width * 3 / 4;
    if (width < 4 || height < 3) return layout;
  }
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.left = static_cast<int>((areaWidth - width) / 2 / cellWidth);
  layout.top = static_cast<int>((areaHeight - height) / 2 / cellHeight);
  return layout;
}

ChangedRect FindChange(runtime::FramebufferView before, runtime::PaletteView beforePalette,
                       runtime::FramebufferView after, runtime::PaletteView afterPalette) {
  std::array<bool, 256> entryChanged{};
  bool anyEntry = false;
  for (std::size_t entry = 0; entry < entryChanged.size(); ++entry) {
    entryChanged[entry] = std::memcmp(&beforePalette[entry * 3], &afterPalette[entry * 3], 3) != 0;
    anyEntry = anyEntry || entryChanged[entry];
  }
  ChangedRect rect{runtime::kScreenWidth, runtime::kScreenHeight, 0, 0};
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * runtime::kScreenWidth;
    if (!anyEntry && std::memcmp(&before[row], &after[row], runtime::kScreenWidth) == 0) continue;
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      const std::uint8_t index = after[row + static_cast<std::size_t>(x)];
      if (index == before[row + static_cast<std::size_t>(x)] && !entryChanged[index]) continue;
      rect.left = std::min(rect.left, x);
      rect.right = std::max(rect.right, x + 1);
      rect.top = std::min(rect.top, y);
      rect.bottom = y + 1;
    }
  }
  return rect.Empty() ? ChangedRect{} : rect;
}

void PixelProtocol::Resize(const PixelLayout& newLayout) {
  layout = newLayout;
  sourceColumn.resize(static_cast<std::size_t>(layout.width));
  sourceRow.resize(static_cast<std::size_t>(layout.height));
  for (int x = 0; x < layout.width; ++x)
    sourceColumn[static_cast<std::size_t>(x)] = x * runtime::kScreenWidth / layout.width;
  for (int y = 0; y < layout.height; ++y)
    sourceRow[static_cast<std::size_t>(y)] = y * runtime::kScreenHeight / layout.height;
  Reserve();
  haveShown = false;
}

std::string_view PixelProtocol::Frame(runtime::FramebufferView framebuffer,
                                      runtime::PaletteView palette) {
  out.clear();
  if (layout.width == 0) return {};
  int left = 0, top = 0, right = layout.width, bottom = layout.height;
  const bool whole = !haveShown;
  if (!whole) {
    const ChangedRect change = FindChange(runtime::FramebufferView(shown),
                                          runtime::PaletteView(shownPalette), framebuffer, palette);
    if (change.Empty()) return {};
    // The picture's pixels that show the changed framebuffer pixels (the maps only rise).
    left =
        static_cast<int>(std::lower_bound(sourceColumn.begin(), sourceColumn.end(), change.left) -
                         sourceColumn.begin());
    right =
        static_cast<int>(std::lower_bound(sourceColumn.begin(), sourceColumn.end(), change.right) -
                         sourceColumn.begin());
    top = static_cast<int>(std::lower_bound(sourceRow.begin(), sourceRow.end(), change.top) -
                           sourceRow.begin());
    bottom = static_cast<int>(std::lower_bound(sourceRow.begin(), sourceRow.end(), change.bottom) -
                              sourceRow.begin());
  }
  std::copy(framebuffer.begin(), framebuffer.end(), shown.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  haveShown = true;
  if (left >= right || top >= bottom) return {};  // only pixels a small picture leaves out
  for (std::size_t entry = 0; entry < colours.size(); ++entry) {
    colours[entry] = static_cast<std::uint32_t>(WidenComponent(palette[entry * 3])) << 16 |
                 static_cast<std::uint32_t>(WidenComponent(palette[entry * 3 + 1])) << 8 |
                 WidenComponent(palette[entry * 3 + 2]);
  }
  Encode(framebuffer, colours, left, AlignTop(top), right, bottom, whole);
  return out;
}

void PixelProtocol::MoveTo(int row, int column) {
  out += "\x1B[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
}

void PixelProtocol::AppendNumber(std::string& text, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace platform::terminal
