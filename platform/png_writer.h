// Writes a 320x200 picture as an indexed-colour PNG with its full 256-entry palette.
#pragma once

#include <string>

#include "platform/dac_colour.h"
#include "runtime/host.h"

namespace platform {

// Writes the picture to `path` through a temporary file in the same directory, renamed into
// place only once it is complete. Returns an empty string on success, else the reason.
std::string WritePng(const std::string& path, runtime::FramebufferView framebuffer, runtime::PaletteView palette);

}  // namespace platform
