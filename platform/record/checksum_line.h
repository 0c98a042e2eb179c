// One line of the checksum log per picture: its name and the CRC-32 of its framebuffer and of
// its palette, what the regression tests, --verify and the web page's hooks compare. Needs no
// file or format library, so the web build has it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/vga.h"

namespace platform::record {

// "title" for frame 0, "frame-0001" for frame 1: the name of a picture without an extension,
// written into `out` (of `size` bytes, terminated). Returns its length.
int WritePictureName(std::int64_t frame, char* out, std::size_t size);

// The CRC-32 of PNG and zip files: ISA-L's where the build has it, otherwise zlib's, and in
// the web build, which has no zlib (it would be downloaded as an emscripten port), the
// portable one (record/portable_crc32.h).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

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
