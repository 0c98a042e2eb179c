// The gamma curves of the CRT look: the monitor's (decode 2.4, a CRT's own response) and the
// screen's (2.2) as fixed tables of linear light, and the one conversion back from linear light
// to an 8-bit screen value, all integer after the tables.
#pragma once

#include <array>
#include <cstdint>

namespace platform::picture {

// Linear light of an 8-bit value under gamma 2.4, 0..65535.
extern const std::array<std::uint16_t, 256> kDecode24;
// Linear light of an 8-bit value under gamma 2.2, 0..16777215 (finer, for the way back).
extern const std::array<std::uint32_t, 256> kDecode22;

// The 8-bit value whose gamma 2.2 light is nearest to `linear` (0..65535 of full light), ties
// to the brighter one: a table of 65536 entries made once from kDecode22 in integers.
std::uint8_t EncodeLinear(std::uint32_t linear);
const std::array<std::uint8_t, 65536>& EncodeTable();

}  // namespace platform::picture
