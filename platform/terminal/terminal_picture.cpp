#include "platform/terminal/terminal_picture.h"

#include <algorithm>
#include <utility>

namespace platform::terminal {

void TerminalPicture::Resize(int columns, int rows) {
  // Made first, taken only when all of it could be had: a failure leaves the picture as it was.
  const PictureLayout made = FitHalfBlocks(columns, rows);
  HalfBlockScaler madeScaler;
  madeScaler.Resize(made.width, made.height);
  std::vector<CellColours> madePicture(static_cast<std::size_t>(made.width) *
                                       static_cast<std::size_t>(made.height));
  // The bars around the picture are black.
  const CellColours black =
      depth == ColourDepth::kXterm256 ? CellColours{16, 16} : CellColours{0, 0};
  std::vector<CellColours> madeScreen(
      static_cast<std::size_t>(made.columns) * static_cast<std::size_t>(made.rows), black);
  layout = made;
  scaler = std::move(madeScaler);
  picture = std::move(madePicture);
  screen = std::move(madeScreen);
}

void TerminalPicture::Clear() noexcept {
  layout = PictureLayout{};
  scaler = HalfBlockScaler{};
  std::vector<CellColours>().swap(picture);
  std::vector<CellColours>().swap(screen);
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
