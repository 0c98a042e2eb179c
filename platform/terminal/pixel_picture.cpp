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

void FindChanges(runtime::FramebufferView before, runtime::PaletteView beforePalette,
                 runtime::FramebufferView after, runtime::PaletteView afterPalette,
                 ChangedRects& changes) {
  changes.count = 0;
  std::array<bool, 256> entryChanged{};
  bool anyEntry = false;
  for (std::size_t entry = 0; entry < entryChanged.size(); ++entry) {
    entryChanged[entry] = std::memcmp(&beforePalette[entry * 3], &afterPalette[entry * 3], 3) != 0;
    anyEntry = anyEntry || entryChanged[entry];
  }
  for (int band = 0; band < runtime::kScreenHeight; band += ChangedRects::kBandRows) {
    std::array<bool, runtime::kScreenWidth> column{};
    int top = -1, bottom = 0;
    for (int y = band; y < band + ChangedRects::kBandRows; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * runtime::kScreenWidth;
      if (!anyEntry && std::memcmp(&before[row], &after[row], runtime::kScreenWidth) == 0) continue;
      for (std::size_t x = 0; x < column.size(); ++x) {
        const std::uint8_t index = after[row + x];
        if (index == before[row + x] && !entryChanged[index]) continue;
        column[x] = true;
        if (top < 0) top = y;
        bottom = y + 1;
      }
    }
    if (top < 0) continue;
    int runs = 0;
    for (int x = 0; x < runtime::kScreenWidth;) {
      if (!column[static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      // A run, through gaps shorter than kJoinColumns, or to the last change once the band
      // has had its share of runs.
      const bool last = ++runs == ChangedRects::kMaxPerBand;
      int end = x + 1, gap = 0;
      for (int next = x + 1; next < runtime::kScreenWidth; ++next) {
        if (column[static_cast<std::size_t>(next)]) {
          end = next + 1;
          gap = 0;
        } else if (++gap >= ChangedRects::kJoinColumns && !last) {
          break;
        }
      }
      changes.rects[static_cast<std::size_t>(changes.count++)] = {x, top, end, bottom};
      x = end;
    }
  }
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
  const bool whole = !haveShown;
  if (whole) {
    changes.count = 1;
    changes.rects[0] = {0, 0, runtime::kScreenWidth, runtime::kScreenHeight};
  } else {
    FindChanges(runtime::FramebufferView(shown), runtime::PaletteView(shownPalette), framebuffer,
                palette, changes);
    if (changes.count == 0) return {};
    if (WholePicture()) {
      changes.count = 1;
      changes.rects[0] = {0, 0, runtime::kScreenWidth, runtime::kScreenHeight};
    } else if (WholeRows()) {
      ChangedRect band{0, changes.rects[0].top, runtime::kScreenWidth, 0};
      for (int i = 0; i < changes.count; ++i)
        band.bottom = std::max(band.bottom, changes.rects[static_cast<std::size_t>(i)].bottom);
      changes.count = 1;
      changes.rects[0] = band;
    }
  }
  std::copy(framebuffer.begin(), framebuffer.end(), shown.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  haveShown = true;
  for (std::size_t entry = 0; entry < colours.size(); ++entry) {
    colours[entry] = static_cast<std::uint32_t>(WidenComponent(palette[entry * 3])) << 16 |
                     static_cast<std::uint32_t>(WidenComponent(palette[entry * 3 + 1])) << 8 |
                     WidenComponent(palette[entry * 3 + 2]);
  }
  // The picture's pixels that show each changed rectangle (the maps only rise).
  const auto first = [](const std::vector<int>& map, int source) {
    return static_cast<int>(std::lower_bound(map.begin(), map.end(), source) - map.begin());
  };
  for (int i = 0; i < changes.count; ++i) {
    const ChangedRect& change = changes.rects[static_cast<std::size_t>(i)];
    const int left = first(sourceColumn, change.left), right = first(sourceColumn, change.right);
    const int top = first(sourceRow, change.top), bottom = first(sourceRow, change.bottom);
    if (left >= right || top >= bottom) continue;  // only pixels a small picture leaves out
    Encode(framebuffer, colours, AlignLeft(left), AlignTop(top), right, bottom, whole);
  }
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
