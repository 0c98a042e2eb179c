// The picture for terminals that speak the kitty graphics protocol (kitty, WezTerm, Konsole,
// Ghostty), in exact 24-bit RGB: each picture that differs from the last is transmitted as
// image 1 or 2 in turn, placed where the other was, and the other deleted, so the terminal
// always has a whole picture to show. Responses are switched off (q=2), so none comes back as
// input. The protocol's frame edits (a=f with r=1) would carry only the changed rectangles, but
// Debian's kitty 0.26 takes an edit's rectangle for the whole frame and stretches it over the
// image; and an image sent again under its own id is gone from the screen while it loads.
#pragma once

#include <string_view>
#include <vector>

#include "platform/terminal/pixel_picture.h"

namespace platform::terminal {

class KittyGraphics : public PixelProtocol {
 public:
  // The largest whole multiple of 320x240 used: 1280x960, about 5 MB of text for a whole
  // frame, is enough for any screen.
  static constexpr int kMaxScale = 4;

  std::string_view DeleteBytes() const override;

 private:
  void Encode(runtime::FramebufferView framebuffer, const std::array<std::uint32_t, 256>& rgb,
              int left, int top, int right, int bottom, bool whole) override;
  void Reserve() override;
  bool WholePicture() const override { return true; }
  // Appends the command with these keys, its RGB payload split in chunks of the allowed size.
  void Command(std::string_view keys);

  std::vector<std::uint8_t> pixels;  // the picture's RGB bytes, row by row
  int shownId = 0;                   // the image on the screen, 1 or 2; 0 for none
};

}  // namespace platform::terminal
