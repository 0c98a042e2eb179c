// The face of the FFmpeg recorders to the rest of the program: one function that starts an MP4,
// WebM or Matroska recording, so that nothing else names FFmpeg's types or the recorders'
// classes.
#pragma once

#include <memory>
#include <string>

#include "platform/record/recording_settings.h"
#include "runtime/picture_sink.h"

namespace platform::record {

enum class VideoFormat { kMp4, kWebm, kMkv };

// A recorder writing `format` to `fd` (not owned; open for reading and writing, at its start);
// `path` names the file in messages. MP4 and WebM are at the settings' rate (by default
// `runFramesPerSecond`) and size (by default 1600x1200); Matroska stamps each picture with its
// own time at 320x200. Throws runtime::OutputFailure.
std::unique_ptr<runtime::PictureSink> OpenVideoRecorder(VideoFormat format, int fd,
                                                        const std::string& path,
                                                        int runFramesPerSecond,
                                                        const RecordingSettings& settings = {});

}  // namespace platform::record
