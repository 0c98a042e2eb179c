// Writes a 320x200 picture as an indexed-colour PNG with its full 256-entry palette.
#pragma once

#include <string>
#include <string_view>

#include "platform/dac_colour.h"
#include "platform/record/output_directory.h"
#include "runtime/host.h"

namespace platform {

// Writes the picture as the file `name` of the directory, which appears only once it is
// complete. Returns an empty string on success, else the reason.
std::string WritePng(OutputDirectory& directory, std::string_view name, runtime::FramebufferView framebuffer,
                     runtime::PaletteView palette);

}  // namespace platform
