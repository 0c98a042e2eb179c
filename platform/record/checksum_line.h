// One line of the checksum log per picture: its name and the CRC-32 of its framebuffer and of
// its palette, what the regression tests, --verify and the web page's hooks compare. Needs no
// file or format library, so the web build has it too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/vga.h"

namespace platform::record {

// "title" for frame 0, "frame-0001" for frame 1: the name of a picture without an extension,
// written into `out` (of `size` bytes, terminated). Returns its length.
int WritePictureName(std::int64_t frame, char* out, std::size_t size);

// The CRC-32 of PNG and zip files: ISA-L's where the build has it (three times zlib's speed),
// otherwise zlib's, except in the web build, which has no zlib (it would be downloaded as an
// emscripten port) and uses TableCrc32.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
// The same CRC computed bytewise from a table; the tests hold both to zlib's.
std::uint32_t TableCrc32(std::span<const std::uint8_t> bytes);
// That table: for each byte value, the byte times x^8 mod the reflected polynomial EDB88320h.
// The step of a bytewise CRC is table[(crc ^ byte) & 0xFF] ^ (crc >> 8).
inline constexpr std::array<std::uint32_t, 256> kCrc32Table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// One line of the checksum log for a picture, without its line end: into a buffer of the
// caller (nothing allocated, for the log's per-frame path), or as a string.
using ChecksumLineText = std::array<char, 48>;
void FormatChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer,
                        runtime::PaletteView palette, ChecksumLineText& line);
// The same line from CRCs computed already; returns its length.
std::size_t FormatChecksumLine(std::int64_t frame, std::uint32_t pictureCrc,
                               std::uint32_t paletteCrc, ChecksumLineText& line);
std::string ChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer,
                         runtime::PaletteView palette);

}  // namespace platform::record
