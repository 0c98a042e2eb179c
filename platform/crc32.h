// CRC-32 (the polynomial of PNG and zip), for the per-frame checksum log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace platform
