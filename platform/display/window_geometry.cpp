// The window's geometry: rectangles and sizes from the picture's 320x200 and the area's pixels.
#include "platform/display/window_geometry.h"

#include <algorithm>

#include "runtime/vga.h"

namespace platform::display {
namespace {

constexpr int kWidth = runtime::kScreenWidth;
constexpr int kHeight = runtime::kScreenHeight;

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

PictureRect FitPicture(int areaWidth, int areaHeight, bool aspect) {
  if (areaWidth <= 0 || areaHeight <= 0) return {};
  PictureRect rect;
  // Rounded to the nearest pixel, which never exceeds the area on the side that is filled.
  const int across = aspect ? 4 : 8, down = aspect ? 3 : 5;
  if (areaWidth * down > areaHeight * across) {
    rect.height = areaHeight;
    rect.width = (areaHeight * across * 2 + down) / (down * 2);
  } else {
    rect.width = areaWidth;
    rect.height = (areaWidth * down * 2 + across) / (across * 2);
  }
  rect.x = (areaWidth - rect.width) / 2;
  rect.y = (areaHeight - rect.height) / 2;
  return rect;
}

PictureRect WholePicture(int areaWidth, int areaHeight, bool aspect) {
  int down = areaHeight / kHeight;
  int across = areaWidth / kWidth;
  if (aspect) {
    // A VGA pixel is 5/6 as wide as it is tall on a 4:3 monitor.
    across = std::min(across, std::max(1, (down * 5 + 3) / 6));
    down = std::min(down, std::max(1, (across * 6 + 2) / 5));
  } else {
    across = down = std::min(across, down);
  }
  if (across < 1 || down < 1) return {};
  PictureRect rect{0, 0, kWidth * across, kHeight * down};
  rect.x = (areaWidth - rect.width) / 2;
  rect.y = (areaHeight - rect.height) / 2;
  return rect;
}

WindowSize StartingSize(int scale, bool aspect, int usableWidth, int usableHeight) {
  const int baseHeight = aspect ? 240 : kHeight;
  const bool known = usableWidth > 0 && usableHeight > 0;
  int n = scale > 0 ? scale : 3;
  while (known && n > 1 && (n * kWidth > usableWidth || n * baseHeight > usableHeight)) --n;
  WindowSize size{n * kWidth, n * baseHeight};
  if (known && (size.width > usableWidth || size.height > usableHeight)) {
    const PictureRect fitted = FitPicture(usableWidth, usableHeight, aspect);
    size = {fitted.width, fitted.height};
  }
  return size;
}

WindowSize CrtStartingSize(bool aspect, int usableWidth, int usableHeight) {
  constexpr int kWantedLines = 1080;
  const int across = aspect ? 4 : 8, down = aspect ? 3 : 5;
  int lines = kWantedLines;
  if (usableWidth > 0 && usableHeight > 0)
    lines = std::min(lines, FitPicture(usableWidth, usableHeight, aspect).height);
  return {(lines * across * 2 + down) / (down * 2), lines};
}

ScaleFactors IntegerFactors(int destinationWidth, int destinationHeight, int maxWidth,
                            int maxHeight) {
  ScaleFactors factors;
  factors.x = std::max(1, CeilDiv(destinationWidth, kWidth));
  factors.y = std::max(1, CeilDiv(destinationHeight, kHeight));
  if (maxWidth > 0) factors.x = std::min(factors.x, std::max(1, maxWidth / kWidth));
  if (maxHeight > 0) factors.y = std::min(factors.y, std::max(1, maxHeight / kHeight));
  return factors;
}

}  // namespace platform::display
