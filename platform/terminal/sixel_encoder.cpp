// Sixel: DCS P1;P2 q, raster attributes "Pan;Pad;Ph;Pv (1:1 pixels, the band's size), colour
// registers #n;2;r;g;b in percent, then rows of six pixels: #n selects a register, each
// character 63 + six bits paints one column of it, !count repeats one, $ returns to the left
// edge, - goes down six pixels. P2=1 leaves pixels no colour paints as they were.
#include "platform/terminal/sixel_encoder.h"

#include <algorithm>

#include "platform/dac_colour.h"

namespace platform::terminal {
namespace {

constexpr int kSixel = 6;

// An 8-bit component in percent, rounded to the nearest: a terminal scaling it back by 2.55
// lands within 1.3 levels of it.
int PercentOf(std::uint32_t component) { return static_cast<int>((component * 100 + 127) / 255); }

void AppendRun(std::string& out, std::uint8_t sixel, int count) {
  const char c = static_cast<char>('?' + sixel);
  if (count > 3) {
    out += '!';
    char digits[12];
    const int length = std::snprintf(digits, sizeof digits, "%d", count);
    out.append(digits, static_cast<std::size_t>(length));
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

}  // namespace

int SixelEncoder::Percent(std::uint8_t component) { return PercentOf(WidenComponent(component)); }

void SixelEncoder::Reserve() {
  bits.assign(static_cast<std::size_t>(layout.width) * 256, 0);
  // A busy band of the flame: a few dozen colours a sixel row, each a run or two a column.
  out.reserve(static_cast<std::size_t>(layout.width) * layout.height / 2 + 8192);
}

int SixelEncoder::AlignTop(int top) const { return top / layout.cellHeight * layout.cellHeight; }

int SixelEncoder::AlignLeft(int left) const { return left / layout.cellWidth * layout.cellWidth; }

void SixelEncoder::SixelRow(runtime::FramebufferView framebuffer, int left, int right, int y,
                            int bottom) {
  const int width = right - left;
  usedCount = 0;
  for (int j = 0; j < kSixel && y + j < bottom; ++j) {
    const std::size_t row = static_cast<std::size_t>(sourceRow[static_cast<std::size_t>(y + j)]) *
                            runtime::kScreenWidth;
    const auto bit = static_cast<std::uint8_t>(1u << j);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index =
          framebuffer[row +
                      static_cast<std::size_t>(sourceColumn[static_cast<std::size_t>(left + x)])];
      if (!used[index]) {
        used[index] = true;
        usedList[static_cast<std::size_t>(usedCount++)] = index;
      }
      bits[static_cast<std::size_t>(index) * static_cast<std::size_t>(layout.width) +
           static_cast<std::size_t>(x)] |= bit;
    }
  }
  for (int u = 0; u < usedCount; ++u) {
    const std::uint8_t index = usedList[static_cast<std::size_t>(u)];
    used[index] = false;
    std::uint8_t* columns =
        &bits[static_cast<std::size_t>(index) * static_cast<std::size_t>(layout.width)];
    out += '#';
    AppendNumber(out, index);
    // Columns left empty at the right end need no characters.
    int end = width;
    while (end > 0 && columns[end - 1] == 0) --end;
    for (int x = 0; x < end;) {
      const std::uint8_t sixel = columns[x];
      int run = 1;
      while (x + run < end && columns[x + run] == sixel) ++run;
      AppendRun(out, sixel, run);
      x += run;
    }
    std::fill(columns, columns + width, std::uint8_t{0});
    out += '$';
  }
}

void SixelEncoder::Encode(runtime::FramebufferView framebuffer,
                          const std::array<std::uint32_t, 256>& rgb, int left, int top, int right,
                          int bottom, bool whole) {
  if (whole) out += "\x1B[0m\x1B[48;5;16m\x1B[2J\x1B[0m";  // black around the picture
  MoveTo(layout.top + top / layout.cellHeight, layout.left + left / layout.cellWidth);
  out += "\x1BP9;1;0q\"1;1;";
  AppendNumber(out, right - left);
  out += ';';
  AppendNumber(out, bottom - top);
  // The registers of the colours the rectangle uses, in the order of the palette.
  std::array<bool, 256> inRect{};
  for (int y = top; y < bottom; ++y) {
    if (y > top &&
        sourceRow[static_cast<std::size_t>(y)] == sourceRow[static_cast<std::size_t>(y - 1)])
      continue;
    const std::size_t row =
        static_cast<std::size_t>(sourceRow[static_cast<std::size_t>(y)]) * runtime::kScreenWidth;
    for (int x = left; x < right; ++x)
      inRect[framebuffer[row + static_cast<std::size_t>(
                                   sourceColumn[static_cast<std::size_t>(x)])]] = true;
  }
  for (int index = 0; index < 256; ++index) {
    if (!inRect[static_cast<std::size_t>(index)]) continue;
    out += '#';
    AppendNumber(out, index);
    out += ";2";
    const std::uint32_t colour = rgb[static_cast<std::size_t>(index)];
    for (const int shift : {16, 8, 0}) {
      out += ';';
      AppendNumber(out, PercentOf((colour >> shift) & 0xFF));
    }
  }
  for (int y = top; y < bottom; y += kSixel) {
    SixelRow(framebuffer, left, right, y, bottom);
    if (!out.empty() && out.back() == '$') out.pop_back();
    if (y + kSixel < bottom) out += '-';
  }
  out += "\x1B\\";
}

}  // namespace platform::terminal
