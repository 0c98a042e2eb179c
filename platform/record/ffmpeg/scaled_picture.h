// The picture a video recorder encodes: the VGA picture at the recording's size in 8-bit RGB,
// each VGA pixel a block of whole pixels (all blocks alike when the size is a whole multiple of
// 320x200, else some columns or rows one wider, spread evenly). This is where a recorder gets
// its scaled RGB picture: a filter of the picture belongs between Enlarge and the encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/vga.h"

namespace platform::record {

class ScaledPicture {
 public:
  // Allocates the picture once.
  ScaledPicture(int width, int height);

  // Fills the picture from the framebuffer and its 6-bit palette.
  void Enlarge(runtime::FramebufferView framebuffer, runtime::PaletteView palette);

  int Width() const { return width; }
  int Height() const { return height; }
  // Row `y`: red, green and blue of each pixel, left to right.
  const std::uint8_t* Row(int y) const {
    return rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
  }
  std::uint8_t* Row(int y) {
    return rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
  }

  // The VGA column or row under pixel column `x` or row `y` of a picture `size` wide or tall,
  // out of `vgaSize`.
  static int VgaCoordinate(int coordinate, int size, int vgaSize) {
    return static_cast<int>(static_cast<std::int64_t>(coordinate) * vgaSize / size);
  }

 private:
  int width;
  int height;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint16_t> columnOf;  // the VGA column of each pixel column
};

}  // namespace platform::record
