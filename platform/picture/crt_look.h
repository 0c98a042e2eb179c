// The CRT look: mode 13h's 200 lines as the 400 scanlines a VGA monitor draws (each line twice),
// beam-shaped (bright centre, dark gap) through an aperture grille, blended in linear light
// (the tube's gamma 2.4 decoded, the screen's 2.2 encoded). The pattern is chosen by the
// picture's height; its colours are tables per palette colour, beam position and grille
// stripe, so drawing is one table read per pixel and the same bytes on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/picture/picture_controls.h"
#include "runtime/vga.h"

namespace platform::picture {

// Scanlines of the picture: each of the 200 lines drawn twice.
inline constexpr int kScanlines = 2 * runtime::kScreenHeight;

// The pattern by output pixels a scanline: 2 (1080 lines), 3 (1440), 4 or more (2160).
enum class CrtPattern { kNone, kTwoPixelLines, kThreePixelLines, kFourPixelLines };

// The pattern for a picture this many output pixels tall; kNone below 2 pixels a scanline
// (under 800 lines), where the look cannot be drawn and the sharp picture stands in.
CrtPattern PatternFor(int pictureHeight);
// "2 pixels a scanline", for messages; "none" for kNone.
std::string_view PatternName(CrtPattern pattern);

// The columns first..last of one source row that changed; none when first > last.
struct RowSpan {
  std::int16_t first = 0;
  std::int16_t last = -1;
};

// A rectangle of the picture's output pixels, relative to its top left.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// How a pixel's 32 bits hold its colour: 0xFFRRGGBB (SDL's ARGB8888, the window and the files)
// or 0xFFBBGGRR (R, G, B, A bytes in memory, a browser canvas's).
enum class PixelFormat { kArgb, kAbgr };

class CrtLook {
 public:
  // Beam positions across a scanline, by distance from its centre (0 is the centre).
  static constexpr int kBeamSteps = 8;
  static constexpr int kMaxStripes = 3;

  explicit CrtLook(PixelFormat format = PixelFormat::kArgb);
  // Sets the picture's size in output pixels (the 4:3 rectangle); the row and column maps are
  // made again only when it changes. Returns the pattern; kNone draws nothing.
  CrtPattern Plan(int width, int height);
  CrtPattern Pattern() const { return pattern; }
  // Makes the colour tables of a palette of 6-bit DAC components through the controls; called
  // when the palette, the controls or the pattern change (about 18,000 entries), never
  // allocating.
  void SetColours(runtime::PaletteView palette, const PictureControls& controls);
  // Draws the whole picture with its top left at `pixels`, as 0xFFRRGGBB, `pitch` pixels a row
  // apart.
  void Draw(runtime::FramebufferView framebuffer, std::uint32_t* pixels, int pitch) const;
  // Draws the whole width of output rows top..bottom - 1, row `top` at `pixels`: a picture in
  // bands, for a caller short of memory.
  void DrawRows(runtime::FramebufferView framebuffer, int top, int bottom, std::uint32_t* pixels,
                int pitch) const;
  // Draws only the output pixels of the changed columns of each source row; returns the
  // rectangle drawn (empty when nothing changed). Allocates nothing.
  Area DrawChanges(runtime::FramebufferView framebuffer,
                   const std::array<RowSpan, runtime::kScreenHeight>& changes,
                   std::uint32_t* pixels, int pitch) const;

 private:
  void BuildTables();

  PixelFormat format = PixelFormat::kArgb;
  CrtPattern pattern = CrtPattern::kNone;
  int width = 0;
  int height = 0;
  int stripes = 1;
  // Per output row: its source row and its beam step; per source row its output rows.
  std::vector<std::uint8_t> rowSource;
  std::vector<std::uint8_t> rowBeam;
  std::array<int, runtime::kScreenHeight + 1> firstRow{};
  // Per output column: its source column and its grille stripe's table offset (stripe * 256);
  // per source column its first output column.
  std::vector<std::uint16_t> columnSource;
  std::vector<std::uint16_t> columnStripe;
  std::array<int, runtime::kScreenWidth + 1> firstColumn{};
  // The linear light of each palette colour after the controls, and the colour tables:
  // [beam step][stripe][palette index] as 0xFFRRGGBB.
  std::array<std::array<std::uint16_t, 3>, 256> light{};
  std::array<std::uint32_t, kBeamSteps * kMaxStripes * 256> tables{};
};

}  // namespace platform::picture
