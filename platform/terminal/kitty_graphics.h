// The picture for terminals that speak the kitty graphics protocol (kitty, WezTerm, Konsole,
// Ghostty): one image, id 1, in exact 24-bit RGB. The first frame transmits and places it;
// after that only the changed rectangle goes, as an edit of the image's one frame, so the
// terminal keeps the rest. Responses are switched off (q=2), so none comes back as input.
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
  void EndFrame(bool whole) override;
  // Appends the command with these keys, its RGB payload split in chunks of the allowed size.
  void Command(std::string_view keys);

  std::vector<std::uint8_t> pixels;  // the rectangle's RGB bytes, row by row
};

}  // namespace platform::terminal
