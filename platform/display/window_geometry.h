// Where the 320x200 picture goes in the window: the 4:3 (or 8:5) rectangle that fits an area,
// the nearest filter's whole enlargement, the window's starting size and the whole factors of
// the sharp filter's first step. Plain arithmetic, shared by the window and its CPU scaler.
#pragma once

namespace platform::display {

// Where the picture goes in a drawable area of this many pixels.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle (8:5 without the aspect) that fits the area, centred; the rest are
// black bars.
PictureRect FitPicture(int areaWidth, int areaHeight, bool aspect = true);

// The nearest filter's picture: the largest whole-number enlargement that fits the area, each
// pixel as close to 5 wide by 6 tall as whole numbers allow (square without the aspect),
// centred. Empty when not even 320x200 fits.
PictureRect WholePicture(int areaWidth, int areaHeight, bool aspect = true);

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The window's starting size for WindowSettings::scale on a display whose usable area is
// usableWidth x usableHeight (0 x 0 when unknown): never larger than that area.
WindowSize StartingSize(int scale, bool aspect, int usableWidth, int usableHeight);

// The starting size for the CRT look, which needs 800 picture lines (2 pixels a scanline): a
// picture 1080 lines tall (1440x1080 at 4:3), or the largest that the usable area holds (0 x 0:
// unknown, 1080). Fewer than 800 lines when the area is smaller, which the caller says.
WindowSize CrtStartingSize(bool aspect, int usableWidth, int usableHeight);

// Integer enlargement of the 320x200 picture before the linear step.
struct ScaleFactors {
  int x = 1;
  int y = 1;
  bool operator==(const ScaleFactors&) const = default;
};

// The smallest factors making 320*x and 200*y at least the destination size (at least 1),
// limited so the enlarged picture fits a texture of maxWidth x maxHeight (0: no limit).
ScaleFactors IntegerFactors(int destinationWidth, int destinationHeight, int maxWidth = 0,
                            int maxHeight = 0);

}  // namespace platform::display
