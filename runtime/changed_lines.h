// Which 32-byte lines of the video segment were written since the pictures were last handed to
// the sinks. A sink that keeps something per line (the checksum log's CRC) redoes only those.
// Every store into the segment marks its line; a store that leaves the byte as it was may be
// marked too. A fresh set has every line marked: before the first picture, all is new.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "runtime/vga.h"

namespace runtime {

class ChangedLines {
 public:
  static constexpr std::size_t kLineBytes = 32;
  static constexpr std::size_t kLines = kSegmentBytes / kLineBytes;
  // The lines that hold the 64,000 visible bytes; the screen's rows start on line boundaries.
  static constexpr std::size_t kPictureLines = kFramebufferBytes / kLineBytes;
  static_assert(kFramebufferBytes % kLineBytes == 0 && kScreenWidth % kLineBytes == 0);
  using Words = std::array<std::uint64_t, kLines / 64>;

  // The line of a byte offset into the segment (0..65535).
  void Mark(std::size_t offset) { MarkLine(offset / kLineBytes); }
  void MarkLine(std::size_t line) {
    line %= kLines;
    words[line / 64] |= std::uint64_t{1} << (line % 64);
  }
  // Bytes [offset, offset + count), within the segment.
  void MarkRange(std::size_t offset, std::size_t count) {
    if (count == 0) return;
    for (std::size_t line = offset / kLineBytes; line <= (offset + count - 1) / kLineBytes; ++line)
      words[line / 64] |= std::uint64_t{1} << (line % 64);
  }
  void MarkAll() { words.fill(~std::uint64_t{0}); }
  void Clear() { words.fill(0); }

  bool Contains(std::size_t line) const { return (words[line / 64] >> (line % 64) & 1u) != 0; }
  std::size_t Count() const {
    std::size_t count = 0;
    for (const std::uint64_t word : words) count += static_cast<std::size_t>(std::popcount(word));
    return count;
  }
  // Bit l % 64 of word l / 64 is line l.
  const Words& Bits() const { return words; }

 private:
  Words words = AllMarked();
  static constexpr Words AllMarked() {
    Words all{};
    all.fill(~std::uint64_t{0});
    return all;
  }
};

}  // namespace runtime
