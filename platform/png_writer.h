// Writes a 320x200 picture as an indexed-colour PNG with its full 256-entry palette.
#pragma once

#include <string>

#include "runtime/host.h"

namespace platform {

// Widens a 6-bit DAC component to 8 bits the way the picture is meant to look: v << 2 | v >> 4.
constexpr std::uint8_t WidenComponent(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Writes the picture to `path` through a temporary file in the same directory, renamed into
// place only once it is complete. Returns an empty string on success, else the reason.
std::string WritePng(const std::string& path, runtime::FramebufferView framebuffer, runtime::PaletteView palette);

}  // namespace platform
