// The window's picture scaled by the CPU, for renderers that rasterise in software anyway: the
// same sharp scaling as the renderer's two steps (whole-factor nearest enlargement, then a
// linear step into the 4:3 rectangle), computed once per window size as row and column maps,
// with the linear step's weights rounded exactly as the renderer rounds them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display/window_geometry.h"
#include "platform/picture/crt_look.h"
#include "runtime/vga.h"

namespace platform::display {

// How the renderer being stood in for forms its linear weights.
enum class LinearWeights {
  kEighthsRounded,   // 8-bit weights to nearest, blend rounded (Mesa's software OpenGL)
  kSeventhsFloored,  // 7-bit weights toward zero, blend truncated (SDL's software renderer)
};

// One output row or column: the blend of source lines first and second (of 320 or 200) with
// weight of second (0 keeps first alone).
struct ScaleTap {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint16_t weight = 0;
};

// The taps of `outputs` pixels from `sources` lines enlarged `factor` times, as a linear filter
// samples the enlarged lines at the output pixels' centres, edges clamped.
std::vector<ScaleTap> ScaleTaps(int sources, int factor, int outputs, LinearWeights weights);

// The columns of one source row between its first and last changed pixel; none when first >
// last. The CRT look's own type, so that it draws from the same list.
using RowChange = picture::RowSpan;
using PictureChanges = std::array<RowChange, runtime::kScreenHeight>;

// What differs between two pictures, row by row; false when nothing does.
bool FindChanges(runtime::FramebufferView before, runtime::FramebufferView after,
                 PictureChanges& changes);

class WindowScaler {
 public:
  // Sets the output size in pixels, the picture's rectangle in it and the whole factors of the
  // enlargement; the maps are made again only when one of them changes (a new window size),
  // never for a frame.
  void Plan(int outputWidth, int outputHeight, const PictureRect& pictureRect, ScaleFactors factors,
            LinearWeights weights);
  // Writes the whole output, black bars included, into ARGB pixels `pitch` pixels a row apart.
  void DrawAll(runtime::FramebufferView framebuffer, const std::array<std::uint32_t, 256>& argb,
               std::uint32_t* pixels, int pitch);
  // Only the output pixels that read the changed source pixels, for a picture that differs
  // from the one drawn last in `changes` and not in its colours. Returns the rectangle of the
  // output that was drawn (empty when none). Allocates nothing.
  PictureRect DrawChanges(runtime::FramebufferView framebuffer,
                          const std::array<std::uint32_t, 256>& argb, const PictureChanges& changes,
                          std::uint32_t* pixels, int pitch);
  const PictureRect& Rect() const { return rect; }

 private:
  template <LinearWeights kWeights>
  PictureRect Draw(runtime::FramebufferView framebuffer, const std::array<std::uint32_t, 256>& argb,
                   const PictureChanges& changes, std::uint32_t* pixels, int pitch);

  int width = 0;
  int height = 0;
  ScaleFactors enlargement{0, 0};
  LinearWeights weights = LinearWeights::kEighthsRounded;
  PictureRect rect;
  std::vector<ScaleTap> columns;
  std::vector<ScaleTap> rows;
  std::vector<std::uint16_t> blendedColumns;  // the columns between two source pixels
  bool wholeAcross = false;                   // the rectangle is the enlargement's width
  // Output columns [first, last] that read each source column.
  struct OutputSpan {
    int first = 0;
    int last = -1;
  };
  std::array<OutputSpan, runtime::kScreenWidth> outputColumns{};
  // The 200 source rows scaled to the rectangle's width, before the vertical blend.
  std::vector<std::uint32_t> wideRows;
};

}  // namespace platform::display
