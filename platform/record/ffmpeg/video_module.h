// The FFmpeg recorders as a module of their own: the table the module's C entry point hands
// out, so that FFmpeg's libraries are loaded only when a video file is recorded.
#pragma once

#include <cstdint>

#include "platform/record/ffmpeg/video_recorders.h"

namespace platform::record {

// What the module's entry point returns. `interface` changes whenever this table or the types
// it passes change; `build` is the program's version, so that a module of another build is
// refused rather than called.
inline constexpr std::uint32_t kVideoModuleInterface = 1;
struct VideoModule {
  std::uint32_t interface;
  const char* build;
  decltype(&OpenVideoRecorder) open;
};

}  // namespace platform::record

// The module's entry point, looked up by this name.
extern "C" const platform::record::VideoModule* vgaintro_video_module();
