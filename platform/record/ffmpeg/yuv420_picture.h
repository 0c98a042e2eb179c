// An RGB picture as BT.709 limited-range 4:2:0 (yuv420p): the form browsers, players and video
// sites take. Each chroma sample is the average of the colours of its 2x2 pixels.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/record/ffmpeg/scaled_picture.h"

namespace platform::record {

// Writes `picture` (even width and height) into the planes of `frame`, a yuv420p frame of its
// size.
void ConvertToYuv420(const ScaledPicture& picture, AVFrame& frame);

}  // namespace platform::record
