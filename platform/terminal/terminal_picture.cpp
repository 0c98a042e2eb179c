#include "platform/terminal/terminal_picture.h"

#include <algorithm>

namespace platform::terminal {

void TerminalPicture::Resize(int columns, int rows) {
  layout = FitHalfBlocks(columns, rows);
  scaler.Resize(layout.width, layout.height);
  picture.assign(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height),
                 {});
  // The bars around the picture are black.
  const CellColours black =
      depth == ColourDepth::kXterm256 ? CellColours{16, 16} : CellColours{0, 0};
  screen.assign(static_cast<std::size_t>(layout.columns) * static_cast<std::size_t>(layout.rows),
                black);
}

std::span<const CellColours> TerminalPicture::Compose(runtime::FramebufferView framebuffer,
                                                      runtime::PaletteView palette) {
  PaletteToRgb(palette, rgb);
  scaler.Scale(framebuffer, rgb, picture);
  const auto columns = static_cast<std::size_t>(layout.columns);
  const auto width = static_cast<std::size_t>(layout.width);
  for (std::size_t row = 0; row < static_cast<std::size_t>(layout.height); ++row) {
    const CellColours* from = &picture[row * width];
    CellColours* to = &screen[(row + static_cast<std::size_t>(layout.top)) * columns +
                              static_cast<std::size_t>(layout.left)];
    if (depth == ColourDepth::kXterm256) {
      for (std::size_t x = 0; x < width; ++x)
        to[x] = {xterm.Map(from[x].upper), xterm.Map(from[x].lower)};
    } else {
      std::copy(from, from + width, to);
    }
  }
  return screen;
}

}  // namespace platform::terminal
