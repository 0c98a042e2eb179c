// The recorder of each video format, behind the one function the rest of the program calls.
#include "platform/record/ffmpeg/video_recorders.h"

#include "platform/record/ffmpeg/constant_rate_recorder.h"
#include "platform/record/ffmpeg/mkv_recorder.h"

namespace platform::record {

std::unique_ptr<runtime::PictureSink> OpenVideoRecorder(VideoFormat format, int fd,
                                                        const std::string& path,
                                                        int runFramesPerSecond,
                                                        const RecordingSettings& settings) {
  if (format == VideoFormat::kMkv) return std::make_unique<MkvRecorder>(fd, path);
  const int rate = settings.framesPerSecond > 0 ? settings.framesPerSecond : runFramesPerSecond;
  const int width = settings.width > 0 ? settings.width : ConstantRateRecorder::kDefaultWidth;
  const int height = settings.height > 0 ? settings.height : ConstantRateRecorder::kDefaultHeight;
  const VideoCodec codec = format == VideoFormat::kWebm ? VideoCodec::kVp9
                           : settings.lossless          ? VideoCodec::kH264Rgb
                                                        : VideoCodec::kH264;
  if (settings.crt)
    return std::make_unique<ConstantRateRecorder>(fd, path, codec, rate, width, height,
                                                  settings.controls);
  return std::make_unique<ConstantRateRecorder>(fd, path, codec, rate, width, height);
}

}  // namespace platform::record
