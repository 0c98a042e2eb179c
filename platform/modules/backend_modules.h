// The backends that need large libraries, the SDL window and the FFmpeg recorders, as the
// program reaches them: loaded from their modules on first use, or linked in (INTRO_LINK_MODULES,
// for the web and cross builds). The program calls these only when it opens a window or
// records an MP4, WebM or Matroska file, so that nothing else loads SDL or FFmpeg.
#pragma once

#include <string>

#include "platform/display/window_module.h"
#include "platform/record/ffmpeg/video_module.h"

namespace platform::modules {

// The window's table, or null with `reason` saying why it cannot be had and what to install
// (one line, without the program's name).
const display::WindowModule* WindowModule(std::string& reason);

// The FFmpeg recorders' table, or null as above.
const record::VideoModule* VideoModule(std::string& reason);

}  // namespace platform::modules
