// Screen services: the 320x200 256-colour mode, byte access to its 64 KiB video segment, the
// palette, a flood fill and clearing the screen. The segment and the palette are the truth of
// what is shown; the screen alone stores into the segment, and a backend only copies it out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/host.h"
#include "runtime/numeric.h"
#include "runtime/text_screen.h"

namespace runtime {

// The VGA default palette of the mode, 256 entries of 6-bit red, green, blue.
extern const std::array<std::uint8_t, kPaletteBytes> kDefaultPalette;

inline constexpr std::uint16_t kVideoSegment = 0xA000;

class Screen {
 public:
  explicit Screen(Host& screenHost) : host(screenHost) {}

  // Enters the 320x200 mode with 256 colours (mode 13): video memory all 0, the default
  // palette, colour 15 on 0, a fresh text grid. Any other mode, or a display that cannot show
  // it, is "Illegal function call". Called once by the intro, from the text mode.
  void SetScreenMode(Extended mode, Where where = Where::current());
  // Selects the segment of StoreByte and LoadByte. Only the video segment A000h is modelled,
  // which the intro selects once before its first store, so there is nothing to remember.
  void SetDataSegment(std::uint16_t /*selected*/) {}

  // The per-pixel path. The offset arrives as an extended value and is converted by
  // ToByteOffset; the value is rounded to an Int16 of which the low 8 bits are stored.
  void StoreByte(Extended offset, Extended value, Where where = Where::current()) {
    const std::uint16_t at = ToByteOffset(offset, where);
    segment[at] = static_cast<std::uint8_t>(RoundToInt16(value, where));
  }
  Single LoadByte(Extended offset, Where where = Where::current()) const {
    return segment[ToByteOffset(offset, where)];
  }

  // Paints the area around the seed that is reachable through horizontal and vertical
  // neighbours without stepping on the border colour (the paint colour, as the intro omits
  // the border). A seed outside the screen changes nothing.
  void FloodFill(int x, int y, int paint, Where where = Where::current());
  // Graphics mode: every pixel the background colour, cursor to (1, 1). (The graphics pen,
  // which would move to the centre, is not modelled: nothing of the intro draws with it.)
  // Text mode: the text screen is cleared and its cursor homed.
  void ClearScreen();
  // Sets one palette entry: index first, then red, green and blue; the DAC keeps 6 bits.
  void WritePaletteEntry(Extended index, Extended red, Extended green, Extended blue,
                         Where where = Where::current());

  // The stores of the effects' tabled paths and of the text, of bytes computed already: a byte
  // at an offset of the segment, a run of bytes, one byte over a run, one byte at each of a
  // list of offsets, and a run moved within the segment (the runs may overlap). A run lies
  // within the segment.
  void StoreAt(std::uint16_t offset, std::uint8_t byte) { segment[offset] = byte; }
  void StoreRun(std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(segment.data() + offset, bytes, count);
  }
  void FillRun(std::size_t offset, std::size_t count, std::uint8_t byte) {
    std::memset(segment.data() + offset, byte, count);
  }
  void StoreAtEach(std::span<const std::uint16_t> offsets, std::uint8_t byte) {
    for (const std::uint16_t offset : offsets) segment[offset] = byte;
  }
  void MoveRun(std::size_t to, std::size_t from, std::size_t count) {
    std::memmove(segment.data() + to, segment.data() + from, count);
  }
  // The whole segment as it stands, the 1,536 bytes after the picture included.
  const std::array<std::uint8_t, kSegmentBytes>& Bytes() const { return segment; }

  FramebufferView Framebuffer() const { return FramebufferView(segment.data(), kFramebufferBytes); }
  PaletteView Palette() const { return PaletteView(palette); }
  bool InGraphicsMode() const { return graphicsMode; }

  Host& host;
  std::array<std::uint8_t, kPaletteBytes> palette{};
  bool graphicsMode = false;
  std::uint8_t background = 0;
  // The text cursor and colour; its colour is the screen's foreground colour.
  TextScreen textScreen{};

 private:
  // The video segment A000h: 64,000 visible bytes, then 1,536 that exist but are not shown.
  std::array<std::uint8_t, kSegmentBytes> segment{};
};

}  // namespace runtime
