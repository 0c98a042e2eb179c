// Writes a 320x200 picture as an indexed-colour PNG with its full 256-entry palette, in the
// VGA's own shape: either 320x200 with a pHYs chunk saying each pixel is 5 wide and 6 tall, or
// enlarged to 1600x1200 square pixels for viewers that ignore pHYs; or as a 1600x1200 RGB
// picture in the CRT look, through the picture controls.
#pragma once

#include <string>
#include <string_view>

#include "platform/dac_colour.h"
#include "platform/picture/picture_controls.h"
#include "platform/record/output_directory.h"
#include "runtime/host.h"

namespace platform::record {

enum class PngShape {
  kVgaPixels,  // 320x200; pHYs of 6 pixels per unit across and 5 down
  kEnlarged,   // 1600x1200, each VGA pixel a 5x6 block; pHYs of square pixels
  kCrt,        // 1600x1200 RGB, the CRT look at 3 pixels a scanline
};

// How wide and tall the PNG of a shape is.
int PngWidth(PngShape shape);
int PngHeight(PngShape shape);

// Writes the picture as the file `name` of the directory, which appears only once it is
// complete. Returns an empty string on success, else the reason.
std::string WritePng(OutputDirectory& directory, std::string_view name,
                     runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                     PngShape shape = PngShape::kVgaPixels,
                     const picture::PictureControls& controls = {});

// Writes the picture into a pending file, which the caller commits. Returns an empty string on
// success, else the reason.
std::string EncodePng(PendingFile& file, runtime::FramebufferView framebuffer,
                      runtime::PaletteView palette, PngShape shape,
                      const picture::PictureControls& controls = {});

}  // namespace platform::record
