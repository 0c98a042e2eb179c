// The recorder of each video format, behind the one function the rest of the program calls.
#include "platform/record/ffmpeg/video_recorders.h"

#include "platform/record/ffmpeg/mkv_recorder.h"
#include "platform/record/ffmpeg/mp4_recorder.h"

namespace platform::record {

std::unique_ptr<runtime::PictureSink> OpenVideoRecorder(VideoFormat format, int fd,
                                                        const std::string& path,
                                                        int framesPerSecond) {
  switch (format) {
    case VideoFormat::kMp4:
      return std::make_unique<Mp4Recorder>(fd, path, framesPerSecond);
    case VideoFormat::kMkv:
      return std::make_unique<MkvRecorder>(fd, path);
  }
  return nullptr;
}

}  // namespace platform::record
