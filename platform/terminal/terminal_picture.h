// The whole terminal screen of a picture: the framebuffer scaled into the cells the layout
// gives it, black bars around it, and every colour in the terminal's depth (0xRRGGBB, or the
// 256-colour entry). What the cell diff compares with what the terminal shows.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/terminal/cell_diff.h"
#include "platform/terminal/half_blocks.h"
#include "platform/terminal/xterm_colours.h"
#include "runtime/host.h"

namespace platform::terminal {

class TerminalPicture {
 public:
  explicit TerminalPicture(ColourDepth colourDepth) : depth(colourDepth) {}

  // A terminal of columns x rows cells (up to kMostColumns x kMostRows); allocates, and on
  // failure (std::bad_alloc) leaves the picture as it was. Compose allocates nothing.
  void Resize(int columns, int rows);
  // No cells at all, a state that needs no memory; Compose then draws nothing.
  void Clear() noexcept;
  const PictureLayout& Layout() const { return layout; }

  // The screen showing this picture, columns * rows cells row by row.
  std::span<const CellColours> Compose(runtime::FramebufferView framebuffer,
                                       runtime::PaletteView palette);
  std::span<const CellColours> Screen() const { return screen; }

 private:
  ColourDepth depth;
  PictureLayout layout;
  HalfBlockScaler scaler;
  XtermColourMap xterm;
  std::array<Rgb, 256> rgb{};
  std::vector<CellColours> picture;  // layout.width x layout.height
  std::vector<CellColours> screen;
};

}  // namespace platform::terminal
