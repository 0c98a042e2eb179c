// The checksums of every picture of a run without keys, as recorded in the tests' reference
// file when the pictures were checked by eye; compiled into the program at build time.
#pragma once

#include <span>
#include <string_view>

namespace app {

// One line per picture in the order they are shown, "NAME CRC-OF-FRAMEBUFFER CRC-OF-PALETTE"
// as the checksum log writes them.
std::span<const std::string_view> ReferenceChecksums();

}  // namespace app
