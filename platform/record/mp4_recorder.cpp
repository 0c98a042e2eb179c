// The picture is enlarged to 5x6 blocks in RGB and converted to BT.709 limited-range yuv420p
// by libswscale (each chroma sample the average of its 2x2 pixels); libx264 encodes it at CRF
// 16 with the fast preset.
#include "platform/record/mp4_recorder.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/dac_colour.h"
#include "platform/record/av_output.h"
#include "runtime/picture_sink.h"

namespace platform {
namespace {

void ConfigureH264(AVCodecContext& encoder) {
  encoder.profile = FF_PROFILE_H264_HIGH;
  // x264 keeps a look-ahead of whole 1600x1200 pictures per thread: at most 8 threads keep
  // the memory near half a gigabyte on a large machine.
  encoder.thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  encoder.color_range = AVCOL_RANGE_MPEG;
  encoder.colorspace = AVCOL_SPC_BT709;
  encoder.color_primaries = AVCOL_PRI_BT709;
  encoder.color_trc = AVCOL_TRC_BT709;
  av_opt_set(encoder.priv_data, "preset", "fast", 0);
  av_opt_set(encoder.priv_data, "crf", "16", 0);
  av_opt_set(encoder.priv_data, "profile", "high", 0);
  // The grain tuning keeps the small coefficients of one-pixel detail (sparks, the flame's
  // noise) that the default psychovisual tuning drops: the worst block of a whole run is then
  // 16 levels off instead of 61, for a file about a third larger.
  av_opt_set(encoder.priv_data, "tune", "grain", 0);
}

}  // namespace

std::int64_t Mp4Recorder::FrameCount(std::int64_t durationMicroseconds, int framesPerSecond) {
  const std::int64_t frames = (durationMicroseconds * framesPerSecond + 500000) / 1000000;
  return std::max<std::int64_t>(frames, 1);
}

Mp4Recorder::Mp4Recorder(int fd, std::string path, int rate)
    : framesPerSecond(rate), rgb(static_cast<std::size_t>(kWidth) * kHeight * 3) {
  const AvStreamSetup setup{"mp4", "libx264", kWidth, kHeight, AV_PIX_FMT_YUV420P,
                            AVRational{1, rate}, AVRational{rate, 1},
                            AVRational{1, 1}, ConfigureH264, "+faststart"};
  output = std::make_unique<AvOutput>(fd, path, setup);
  converter = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                             SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!converter) throw runtime::OutputFailure("cannot record '" + path + "': no RGB to YUV converter");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
}

Mp4Recorder::~Mp4Recorder() { sws_freeContext(converter); }

void Mp4Recorder::Take(std::int64_t, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                       std::int64_t durationMicroseconds) {
  std::uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = WidenComponent(palette[i * 3 + c]);
  }
  constexpr int kStride = kWidth * 3;
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    std::uint8_t* line = rgb.data() + static_cast<std::size_t>(y) * kBlockHeight * kStride;
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      const std::uint8_t* colour = colours[framebuffer[y * runtime::kScreenWidth + x]];
      for (int i = 0; i < kBlockWidth; ++i) std::copy(colour, colour + 3, line + (x * kBlockWidth + i) * 3);
    }
    for (int i = 1; i < kBlockHeight; ++i) std::copy(line, line + kStride, line + i * kStride);
  }
  AVFrame& picture = output->Picture();
  const std::uint8_t* source[] = {rgb.data()};
  const int sourceStride[] = {kStride};
  sws_scale(converter, source, sourceStride, 0, kHeight, picture.data, picture.linesize);

  for (std::int64_t n = FrameCount(durationMicroseconds, framesPerSecond); n > 0; --n) {
    output->Send(nextTimestamp++, 1);
  }
}

void Mp4Recorder::Finish() { output->Finish(); }

}  // namespace platform
