// The picture in real pixels, for the terminals that draw images: where it goes (whole-number
// multiples of 320x240 where they fit, centred on a cell), which screen pixel shows which
// framebuffer pixel, and which part of the picture changed since the terminal was last given
// one. The protocols (kitty graphics, sixel) turn that into bytes behind one interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host.h"

namespace platform::terminal {

// A cell's size in pixels when the terminal does not say.
inline constexpr int kGuessedCellWidth = 8;
inline constexpr int kGuessedCellHeight = 16;

struct PixelLayout {
  int columns = 0;  // the terminal, in cells
  int rows = 0;
  int cellWidth = 0;  // a cell, in pixels
  int cellHeight = 0;
  int left = 0;  // the picture's first column and row, from 0
  int top = 0;
  int width = 0;  // the picture, in pixels
  int height = 0;
  bool operator==(const PixelLayout&) const = default;
};

// The picture for a terminal of columns x rows cells of the given size, leaving `spareRows`
// rows free at the bottom: 320x240 times the largest whole number that fits, up to
// `maxScale`, or, where not even 320x240 fits, the largest 4:3 picture that does. Empty
// (width 0) when nothing fits.
PixelLayout FitPixels(int columns, int rows, int cellWidth, int cellHeight, int spareRows,
                      int maxScale);

// What changed between two pictures, in framebuffer pixels: the pixels whose palette index or
// whose entry's colour differ, as rectangles. Each band of kBandRows rows gives the runs of
// its changed columns, runs closer than kJoinColumns taken as one: the sparks at either side,
// the flame and the scroller's letters go as separate rectangles, not as one that holds them.
struct ChangedRect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  bool operator==(const ChangedRect&) const = default;
};
struct ChangedRects {
  static constexpr int kBandRows = 8;
  static constexpr int kMaxPerBand = 4;  // more runs than this: the last takes the rest
  static constexpr int kJoinColumns = 16;
  std::array<ChangedRect, runtime::kScreenHeight / kBandRows * kMaxPerBand> rects{};
  int count = 0;
};
void FindChanges(runtime::FramebufferView before, runtime::PaletteView beforePalette,
                 runtime::FramebufferView after, runtime::PaletteView afterPalette,
                 ChangedRects& changes);

// One of the image protocols. The display calls Resize when the layout changes, Forget when
// the terminal no longer shows the picture (continued after a stop), and Frame once per picture
// it sends; Frame allocates nothing.
class PixelProtocol {
 public:
  virtual ~PixelProtocol() = default;

  void Resize(const PixelLayout& newLayout);
  void Forget() { haveShown = false; }
  const PixelLayout& Layout() const { return layout; }

  // The bytes that bring the terminal from the picture it shows to this one: everything after
  // Resize or Forget, else only what changed. Empty when nothing did.
  std::string_view Frame(runtime::FramebufferView framebuffer, runtime::PaletteView palette);
  // What deletes the picture on leaving (written before the screen is switched back).
  virtual std::string_view DeleteBytes() const = 0;

 protected:
  // Appends to `out` the bytes for rows and columns [top, bottom) x [left, right) of the
  // picture (`whole`: the screen is to be cleared and the image sent anew; called once).
  virtual void Encode(runtime::FramebufferView framebuffer,
                      const std::array<std::uint32_t, 256>& rgb, int left, int top, int right,
                      int bottom, bool whole) = 0;
  // The upper left pixel of an area Encode covers may be moved up and left by the protocol
  // (sixel starts at a cell's corner); called with pixel positions in the picture.
  virtual int AlignTop(int top) const { return top; }
  virtual int AlignLeft(int left) const { return left; }
  // Whether the changes go as one band of whole rows (for a protocol whose every image costs
  // its colours' registers again), or as the whole picture, rather than rectangle by rectangle.
  virtual bool WholeRows() const { return false; }
  virtual bool WholePicture() const { return false; }
  virtual void Reserve() {}

  // The cursor to a cell of the picture (0-based within the terminal).
  void MoveTo(int row, int column);
  static void AppendNumber(std::string& text, int value);

  PixelLayout layout;
  std::vector<int> sourceColumn;  // framebuffer column of each picture column
  std::vector<int> sourceRow;     // framebuffer row of each picture row
  std::string out;

 private:
  bool haveShown = false;
  std::array<std::uint8_t, runtime::kFramebufferBytes> shown{};
  std::array<std::uint8_t, runtime::kPaletteBytes> shownPalette{};
  std::array<std::uint32_t, 256> colours{};
  ChangedRects changes;  // the palette as 0xRRGGBB
};

}  // namespace platform::terminal
