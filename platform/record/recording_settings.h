// The shape of a recording as the command line asks for it: its own frame rate, its size, its
// quality, whether a GIF loops, and the excerpt of the run it keeps. Shared by the GIF and the
// FFmpeg recorders; zero stands for the format's default.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/picture/picture_controls.h"

namespace platform::record {

struct RecordingSettings {
  int framesPerSecond = 0;  // 0: a GIF 50, video the run's rate
  int width = 0;            // 0: a GIF 320x200, video 1600x1200
  int height = 0;
  bool lossless = false;  // MP4: H.264 in RGB at qp 0
  bool loop = false;      // GIF: the NETSCAPE loop block
  // The pictures kept, both included: 0 is the title card.
  std::int64_t firstFrame = 0;
  std::int64_t lastFrame = std::numeric_limits<std::int64_t>::max();
  // MP4 and WebM: the CRT look through the picture controls, at 800 lines and more.
  bool crt = false;
  picture::PictureControls controls;
};

// The rate a GIF is made at by default, the fastest whose delays (2/100 s) browsers honour.
inline constexpr int kGifFramesPerSecond = 50;

}  // namespace platform::record
