// CRC-32 as zlib and PNG compute it (the reflected polynomial EDB88320h), a byte at a time
// from a table made at compile time: for the builds that have no zlib (the web page, the
// core-only test run). Header only, so that a test of the core needs no library for it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform::record {

// For each byte value, the byte times x^8 modulo the polynomial.
inline constexpr std::array<std::uint32_t, 256> kPortableCrc32Table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

constexpr std::uint32_t PortableCrc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) c = kPortableCrc32Table[(c ^ byte) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace platform::record
