// The VGA adapter in mode 13h as the intro uses it: the 64 KB video segment whose first 64,000
// bytes are the 320x200 picture, one palette index per pixel, and the 256-entry palette of
// 6-bit red, green and blue components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kFramebufferBytes = 64000;
inline constexpr std::size_t kSegmentBytes = 65536;
inline constexpr std::size_t kPaletteBytes = 768;
static_assert(kFramebufferBytes == static_cast<std::size_t>(kScreenWidth) * kScreenHeight);

using FramebufferView = std::span<const std::uint8_t, kFramebufferBytes>;
// 256 entries of red, green, blue; each component 0..63.
using PaletteView = std::span<const std::uint8_t, kPaletteBytes>;

}  // namespace runtime
