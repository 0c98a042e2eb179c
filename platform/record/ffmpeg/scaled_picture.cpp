// Each VGA row is made once at the picture's width, from the palette's colours widened to 8
// bits, and copied to the other rows of its block.
#include "platform/record/ffmpeg/scaled_picture.h"

#include <cstring>

#include "platform/dac_colour.h"

namespace platform::record {

ScaledPicture::ScaledPicture(int pictureWidth, int pictureHeight)
    : width(pictureWidth),
      height(pictureHeight),
      rgb(static_cast<std::size_t>(pictureWidth) * static_cast<std::size_t>(pictureHeight) * 3),
      columnOf(static_cast<std::size_t>(pictureWidth)) {
  for (int x = 0; x < width; ++x)
    columnOf[static_cast<std::size_t>(x)] =
        static_cast<std::uint16_t>(VgaCoordinate(x, width, runtime::kScreenWidth));
}

void ScaledPicture::Enlarge(runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  std::uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = WidenComponent(palette[i * 3 + c]);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  int made = -1;  // the VGA row the last row made shows
  for (int y = 0; y < height; ++y) {
    const int vgaRow = VgaCoordinate(y, height, runtime::kScreenHeight);
    std::uint8_t* row = Row(y);
    if (vgaRow == made) {
      std::memcpy(row, Row(y - 1), rowBytes);
      continue;
    }
    const std::uint8_t* indices = framebuffer.data() + vgaRow * runtime::kScreenWidth;
    for (int x = 0; x < width; ++x)
      std::memcpy(row + x * 3, colours[indices[columnOf[static_cast<std::size_t>(x)]]], 3);
    made = vgaRow;
  }
}

}  // namespace platform::record
