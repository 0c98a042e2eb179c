// The picture for terminals that draw sixel graphics (xterm in VT340 mode, foot, mlterm,
// WezTerm, Windows Terminal): the band of rows that changed, from the cell row it starts in,
// as one sixel image at that cell, with its raster attributes and the palette registers of
// the colours it uses, set from the frame's palette in sixel's percent units.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal/pixel_picture.h"

namespace platform::terminal {

class SixelEncoder : public PixelProtocol {
 public:
  // xterm draws graphics up to 1000x1000 pixels unless told otherwise: 960x720 at most.
  static constexpr int kMaxScale = 3;
  // The last row stays free: an image that reaches it would scroll the screen.
  static constexpr int kSpareRows = 1;

  std::string_view DeleteBytes() const override { return {}; }

  // A 6-bit DAC component in sixel's percent, as the registers give it.
  static int Percent(std::uint8_t component);

 private:
  void Encode(runtime::FramebufferView framebuffer, const std::array<std::uint32_t, 256>& rgb,
              int left, int top, int right, int bottom, bool whole) override;
  int AlignTop(int top) const override;
  int AlignLeft(int left) const override;
  // Rectangles side by side cost more than the whole rows: every image repeats its registers
  // and every colour its run to the left edge.
  bool WholeRows() const override { return true; }
  void Reserve() override;
  // One sixel row of columns [left, right) (six pixel rows from `y`, fewer at `bottom`): each
  // colour it uses in turn, run-length coded, from the left edge.
  void SixelRow(runtime::FramebufferView framebuffer, int left, int right, int y, int bottom);

  std::vector<std::uint8_t> bits;  // 256 colours x width: each column's six bits per colour
  std::array<bool, 256> used{};
  std::array<std::uint8_t, 256> usedList{};
  int usedCount = 0;
};

}  // namespace platform::terminal
