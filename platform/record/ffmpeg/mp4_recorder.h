// Records the pictures of a run as an MP4 that plays in browsers, common players and video
// sites as it is: H.264 High profile, yuv420p, 1600x1200 (each VGA pixel a 5x6 block, so the
// 4:3 shape and the sharp pixels survive any player's scaling), constant frame rate equal to
// the run's, the index at the front of the file so that it streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/picture_sink.h"

namespace platform::record {

class AvOutput;

class Mp4Recorder : public runtime::PictureSink {
 public:
  static constexpr int kWidth = 1600;
  static constexpr int kHeight = 1200;
  static constexpr int kBlockWidth = kWidth / runtime::kScreenWidth;     // 5
  static constexpr int kBlockHeight = kHeight / runtime::kScreenHeight;  // 6

  // Writes to `fd` (not owned; open for reading and writing, at its start) at
  // `framesPerSecond`; `path` names the file in messages. Throws runtime::OutputFailure.
  Mp4Recorder(int fd, std::string path, int framesPerSecond);
  ~Mp4Recorder() override;

  // Adds one picture, repeated for as many frames of the video as its time on the screen
  // covers (at least one). Throws runtime::OutputFailure.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Throws runtime::OutputFailure when the end of the file cannot be written.
  void Finish() override;

  // How many video frames a picture shown for `durationMicroseconds` takes at the rate.
  static std::int64_t FrameCount(std::int64_t durationMicroseconds, int framesPerSecond);

 private:
  int framesPerSecond;
  std::unique_ptr<AvOutput> output;
  std::uint16_t chromaColumns[kWidth / 2][2];  // the VGA columns under each chroma column
  std::int64_t nextTimestamp = 0;
};

}  // namespace platform::record
