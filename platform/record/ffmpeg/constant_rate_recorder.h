// Records the pictures of a run as video at a constant frame rate for browsers, players and
// video sites: MP4 with H.264 (High profile, yuv420p, or lossless RGB), or WebM with VP9
// (yuv420p). The picture is enlarged to the recording's size (1600x1200 by default, each VGA
// pixel a 5x6 block, so the 4:3 shape and the sharp pixels survive any player's scaling); each
// frame shows the picture on the screen at its time, so the video lasts as long as the run. Or
// the picture in the CRT look, where the size gives it 2 or more pixels a scanline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/crt_look.h"
#include "platform/record/ffmpeg/scaled_picture.h"
#include "platform/record/frame_timeline.h"
#include "runtime/picture_sink.h"

namespace platform::record {

class AvOutput;

enum class VideoCodec {
  kH264,     // MP4: libx264, yuv420p, CRF
  kH264Rgb,  // MP4: libx264rgb, lossless RGB
  kVp9,      // WebM: libvpx-vp9, yuv420p, constant quality
};

class ConstantRateRecorder : public runtime::PictureSink, private FrameTimeline::Frames {
 public:
  static constexpr int kDefaultWidth = 1600;
  static constexpr int kDefaultHeight = 1200;

  // Writes to `fd` (not owned; open for reading and writing, at its start) at
  // `framesPerSecond`, `width` x `height`; `path` names the file in messages. Throws
  // runtime::OutputFailure.
  ConstantRateRecorder(int fd, std::string path, VideoCodec codec, int framesPerSecond,
                       int width = kDefaultWidth, int height = kDefaultHeight);
  // The same in the CRT look through `controls` (exact pixels under 800 lines).
  ConstantRateRecorder(int fd, std::string path, VideoCodec codec, int framesPerSecond, int width,
                       int height, const picture::PictureControls& controls);
  ~ConstantRateRecorder() override;

  // Adds one picture, on the screen for `durationMicroseconds`. Throws runtime::OutputFailure.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Encodes the last picture; throws runtime::OutputFailure when the end of the file cannot be
  // written.
  void Finish() override;

 private:
  void Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette, std::int64_t first,
            std::int64_t count) override;

  VideoCodec codec;
  FrameTimeline timeline;
  ScaledPicture picture;
  std::unique_ptr<AvOutput> output;
  // The CRT look and one row of it, made once (none for exact pixels).
  std::unique_ptr<picture::CrtLook> crt;
  picture::PictureControls controls;
  std::vector<std::uint32_t> crtRow;
};

}  // namespace platform::record
