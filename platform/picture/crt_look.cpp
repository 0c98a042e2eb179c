// The CRT look's maps and tables. An output row's place on its scanline is worked out exactly
// in integers from the row's centre; its beam weight comes from the pattern's profile, its
// grille stripe from its column, and the light of a pixel is the colour's linear light times
// both, clamped to full light and encoded once, when the tables are made.
#include "platform/picture/crt_look.h"

#include <algorithm>
#include <cstring>

#include "platform/dac_colour.h"
#include "platform/picture/gamma_tables.h"

namespace platform::picture {
namespace {

constexpr int kWidth = runtime::kScreenWidth;
constexpr int kHeight = runtime::kScreenHeight;

// A pattern's shape: the beam's weight in 256ths from the scanline's centre (step 0, the
// centre 1/32 of a scanline away) to its edge (step 7), cos^2 between a peak and a floor, so a
// scanline's mean is near 0.85 of the colour's light and the centre's excess makes up for the
// grille; the grille's stripes, each a weight in 256ths of red, green and blue.
struct Shape {
  std::array<std::uint16_t, CrtLook::kBeamSteps> beam;
  int stripes;
  std::array<std::array<std::uint16_t, 3>, CrtLook::kMaxStripes> grille;
};

// 2 pixels a scanline: a shallow gap (1.25 to 0.55) and two stripes, magenta and green, whose
// pair passes every primary once.
constexpr Shape kTwo{
    {318, 305, 280, 248, 213, 181, 156, 143}, 2, {{{256, 160, 256}, {160, 256, 160}, {0, 0, 0}}}};
// 3 pixels: deeper (1.40 to 0.30), red, green and blue stripes.
constexpr Shape kThree{{356, 335, 296, 245, 190, 139, 101, 80},
                       3,
                       {{{256, 160, 160}, {160, 256, 160}, {160, 160, 256}}}};
// 4 and more: a near-black gap (1.50 to 0.12), darker stripes between the lit ones. White keeps
// 0.70 of its light at 2 pixels a scanline, 0.60 at 3 and 0.53 at 4 (as a flat grey: 217, 203
// and 191 of 255); the knobs make up for it.
constexpr Shape kFour{{381, 354, 305, 242, 173, 109, 60, 34},
                      3,
                      {{{256, 144, 144}, {144, 256, 144}, {144, 144, 256}}}};

const Shape& ShapeOf(CrtPattern pattern) {
  switch (pattern) {
    case CrtPattern::kFourPixelLines:
      return kFour;
    case CrtPattern::kThreePixelLines:
      return kThree;
    default:
      return kTwo;
  }
}

}  // namespace

CrtPattern PatternFor(int pictureHeight) {
  if (pictureHeight >= 4 * kScanlines) return CrtPattern::kFourPixelLines;
  if (pictureHeight >= 3 * kScanlines) return CrtPattern::kThreePixelLines;
  if (pictureHeight >= 2 * kScanlines) return CrtPattern::kTwoPixelLines;
  return CrtPattern::kNone;
}

std::string_view PatternName(CrtPattern pattern) {
  switch (pattern) {
    case CrtPattern::kTwoPixelLines:
      return "2 pixels a scanline";
    case CrtPattern::kThreePixelLines:
      return "3 pixels a scanline";
    case CrtPattern::kFourPixelLines:
      return "4 pixels a scanline";
    case CrtPattern::kNone:
      break;
  }
  return "none";
}

CrtLook::CrtLook(PixelFormat pixelFormat) : format(pixelFormat) {
  const PictureControls neutral;
  std::array<std::uint8_t, runtime::kPaletteBytes> black{};
  SetColours(runtime::PaletteView(black.data(), black.size()), neutral);
}

CrtPattern CrtLook::Plan(int pictureWidth, int pictureHeight) {
  const CrtPattern wanted = pictureWidth > 0 ? PatternFor(pictureHeight) : CrtPattern::kNone;
  if (pictureWidth == width && pictureHeight == height && wanted == pattern) return pattern;
  const bool newPattern = wanted != pattern;
  pattern = wanted;
  width = pictureWidth;
  height = pictureHeight;
  if (pattern == CrtPattern::kNone) return pattern;
  stripes = ShapeOf(pattern).stripes;

  // Row y's centre lies (2y + 1) * 400 / (2 * height) scanlines down: its scanline, and its
  // sixteenth of that scanline, folded onto the distance from the scanline's centre.
  rowSource.resize(static_cast<std::size_t>(height));
  rowBeam.resize(static_cast<std::size_t>(height));
  const std::int64_t denominator = 2 * static_cast<std::int64_t>(height);
  firstRow.fill(height);
  for (int y = height - 1; y >= 0; --y) {
    const std::int64_t position = (2 * static_cast<std::int64_t>(y) + 1) * kScanlines;
    const std::int64_t scanline = position / denominator;
    const int sixteenth = static_cast<int>((position - scanline * denominator) * 16 / denominator);
    const int source = static_cast<int>(scanline / 2);
    rowSource[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(source);
    rowBeam[static_cast<std::size_t>(y)] =
        static_cast<std::uint8_t>(sixteenth < 8 ? 7 - sixteenth : sixteenth - 8);
    firstRow[static_cast<std::size_t>(source)] = y;
  }
  // Columns: the source column under each output pixel's centre; the stripes counted from the
  // picture's left edge, so the picture is the same wherever it is drawn.
  columnSource.resize(static_cast<std::size_t>(width));
  columnStripe.resize(static_cast<std::size_t>(width));
  firstColumn.fill(width);
  for (int x = width - 1; x >= 0; --x) {
    const int source = static_cast<int>((2 * static_cast<std::int64_t>(x) + 1) * kWidth /
                                        (2 * static_cast<std::int64_t>(width)));
    columnSource[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(source);
    columnStripe[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>((x % stripes) * 256);
    firstColumn[static_cast<std::size_t>(source)] = x;
  }
  if (newPattern) BuildTables();
  return pattern;
}

void CrtLook::SetColours(runtime::PaletteView palette, const PictureControls& controls) {
  for (std::size_t i = 0; i < light.size(); ++i) {
    const Rgb colour = Adjust({WidenComponent(palette[i * 3]), WidenComponent(palette[i * 3 + 1]),
                               WidenComponent(palette[i * 3 + 2])},
                              controls);
    for (std::size_t c = 0; c < 3; ++c) light[i][c] = kDecode24[colour[c]];
  }
  BuildTables();
}

void CrtLook::BuildTables() {
  if (pattern == CrtPattern::kNone) return;
  const Shape& shape = ShapeOf(pattern);
  const std::array<std::uint8_t, 65536>& encode = EncodeTable();
  for (int step = 0; step < kBeamSteps; ++step) {
    for (int stripe = 0; stripe < shape.stripes; ++stripe) {
      std::uint32_t* table = tables.data() + (step * kMaxStripes + stripe) * 256;
      for (std::size_t i = 0; i < 256; ++i) {
        std::uint32_t pixel = 0xFF000000u;
        for (std::size_t c = 0; c < 3; ++c) {
          // Light (16 bits) * beam (9) * grille (9) in 64 bits, back to 16 bits rounded.
          const std::uint64_t product = static_cast<std::uint64_t>(light[i][c]) *
                                        shape.beam[static_cast<std::size_t>(step)] *
                                        shape.grille[static_cast<std::size_t>(stripe)][c];
          const auto linear =
              static_cast<std::uint32_t>(std::min<std::uint64_t>((product + 32768) >> 16, 65535));
          const std::size_t shift = format == PixelFormat::kArgb ? 16 - 8 * c : 8 * c;
          pixel |= static_cast<std::uint32_t>(encode[linear]) << shift;
        }
        table[i] = pixel;
      }
    }
  }
}

void CrtLook::Draw(runtime::FramebufferView framebuffer, std::uint32_t* pixels, int pitch) const {
  std::array<RowSpan, kHeight> everything;
  everything.fill(RowSpan{0, kWidth - 1});
  DrawChanges(framebuffer, everything, pixels, pitch);
}

void CrtLook::DrawRows(runtime::FramebufferView framebuffer, int top, int bottom,
                       std::uint32_t* pixels, int pitch) const {
  if (pattern == CrtPattern::kNone) return;
  for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
    std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y - top) * pitch;
    const std::uint8_t* in = framebuffer.data() + rowSource[static_cast<std::size_t>(y)] * kWidth;
    const std::uint32_t* table =
        tables.data() + rowBeam[static_cast<std::size_t>(y)] * kMaxStripes * 256;
    for (int x = 0; x < width; ++x) {
      out[x] = table[columnStripe[static_cast<std::size_t>(x)] +
                     in[columnSource[static_cast<std::size_t>(x)]]];
    }
  }
}

Area CrtLook::DrawChanges(runtime::FramebufferView framebuffer,
                          const std::array<RowSpan, kHeight>& changes, std::uint32_t* pixels,
                          int pitch) const {
  if (pattern == CrtPattern::kNone) return {};
  int top = height, bottom = 0, left = width, right = 0;
  for (int source = 0; source < kHeight; ++source) {
    const RowSpan& change = changes[static_cast<std::size_t>(source)];
    if (change.first > change.last) continue;
    const int rowEnd = firstRow[static_cast<std::size_t>(source) + 1];
    const int rowBegin = firstRow[static_cast<std::size_t>(source)];
    if (rowBegin >= rowEnd) continue;
    const int first = firstColumn[static_cast<std::size_t>(change.first)];
    const int end = firstColumn[static_cast<std::size_t>(change.last) + 1];
    const std::uint8_t* in = framebuffer.data() + source * kWidth;
    // The rows of one source row at the same beam step are the same pixels: made once, copied.
    std::array<const std::uint32_t*, kBeamSteps> made{};
    for (int y = rowBegin; y < rowEnd; ++y) {
      std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
      const int step = rowBeam[static_cast<std::size_t>(y)];
      if (const std::uint32_t* same = made[static_cast<std::size_t>(step)]) {
        std::memcpy(out + first, same + first, static_cast<std::size_t>(end - first) * sizeof *out);
        continue;
      }
      const std::uint32_t* table = tables.data() + step * kMaxStripes * 256;
      for (int x = first; x < end; ++x) {
        out[x] = table[columnStripe[static_cast<std::size_t>(x)] +
                       in[columnSource[static_cast<std::size_t>(x)]]];
      }
      made[static_cast<std::size_t>(step)] = out;
    }
    top = std::min(top, rowBegin);
    bottom = std::max(bottom, rowEnd);
    left = std::min(left, first);
    right = std::max(right, end);
  }
  if (top >= bottom || left >= right) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace platform::picture
