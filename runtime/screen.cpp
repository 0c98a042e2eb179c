// Mode set, flood fill, clearing and the palette port writes.
#include "runtime/screen.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "runtime/run_error.h"

namespace runtime {

void Screen::SetScreenMode(Extended mode, Where where) {
  if (RoundToInt16(mode, where) != 13) RaiseRunError(kIllegalFunctionCall, where);
  if (!graphicsMode) {
    if (!host.EnterGraphicsMode()) RaiseRunError(kIllegalFunctionCall, where);
    segment.fill(0);
    palette = kDefaultPalette;
    graphicsMode = true;
  }
  background = 0;
  textScreen = TextScreen{};  // colour 15
}

void Screen::FloodFill(int x, int y, int paint, Where where) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  const auto colour = static_cast<std::uint8_t>(paint);
  const std::uint8_t border = colour;
  auto at = [this](int px, int py) -> std::uint8_t& { return segment[py * kScreenWidth + px]; };
  if (at(x, y) == border) return;

  // Work list of seed points; each seed stands for the run of open pixels through it.
  std::vector<std::pair<int, int>> pending;
  try {
    pending.reserve(256);
    pending.emplace_back(x, y);
    while (!pending.empty()) {
      auto [sx, sy] = pending.back();
      pending.pop_back();
      if (at(sx, sy) == border) continue;
      int left = sx;
      while (left > 0 && at(left - 1, sy) != border) --left;
      int right = sx;
      while (right < kScreenWidth - 1 && at(right + 1, sy) != border) ++right;
      for (int px = left; px <= right; ++px) at(px, sy) = colour;
      // One seed per open run in the rows above and below.
      for (const int ny : {sy - 1, sy + 1}) {
        if (ny < 0 || ny >= kScreenHeight) continue;
        bool inRun = false;
        for (int px = left; px <= right; ++px) {
          const bool open = at(px, ny) != border;
          if (open && !inRun) pending.emplace_back(px, ny);
          inRun = open;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    RaiseRunError(kOutOfMemory, where);
  }
}

void Screen::ClearScreen() {
  if (graphicsMode) {
    std::fill_n(segment.begin(), kFramebufferBytes, background);
  }
  // The console text screen of the start mode has no picture of its own here: the window is
  // blank until the graphics mode is set. Both modes home the cursor.
  textScreen.row = 1;
  textScreen.column = 1;
}

void Screen::WritePaletteEntry(Extended index, Extended red, Extended green, Extended blue,
                               Where where) {
  // Port 3C8h gets the index, port 3C9h the three components; each port takes the low 8 bits,
  // the DAC keeps the low 6 of a component.
  const auto entry = static_cast<std::uint8_t>(RoundToInt16(index, where));
  const auto r = static_cast<std::uint8_t>(RoundToInt16(red, where));
  const auto g = static_cast<std::uint8_t>(RoundToInt16(green, where));
  const auto b = static_cast<std::uint8_t>(RoundToInt16(blue, where));
  palette[entry * 3 + 0] = r & 63;
  palette[entry * 3 + 1] = g & 63;
  palette[entry * 3 + 2] = b & 63;
}

}  // namespace runtime
