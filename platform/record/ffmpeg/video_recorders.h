// The face of the FFmpeg recorders to the rest of the program: one function that starts an MP4
// or a Matroska recording, so that nothing else names FFmpeg's types or the recorders' classes.
#pragma once

#include <memory>
#include <string>

#include "runtime/picture_sink.h"

namespace platform::record {

enum class VideoFormat { kMp4, kMkv };

// A recorder writing `format` to `fd` (not owned; open for reading and writing, at its start)
// at `framesPerSecond` (MP4's constant rate; Matroska stamps each picture with its own time);
// `path` names the file in messages. Throws runtime::OutputFailure.
std::unique_ptr<runtime::PictureSink> OpenVideoRecorder(VideoFormat format, int fd,
                                                        const std::string& path,
                                                        int framesPerSecond);

}  // namespace platform::record
