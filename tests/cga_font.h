// The PC font's glyphs exactly as the TrueType font renders them (the CGA character ROM),
// before the four video BIOS shapes replace theirs; generated at build time for the tests.
#pragma once

#include <array>
#include <cstdint>

namespace testing_support {

extern const std::array<std::uint8_t, 2048> kCgaFont8x8;

}  // namespace testing_support
