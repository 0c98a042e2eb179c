// The encoders' settings and the frames sent to them: one picture enlarged and converted once,
// sent for each frame it lasts.
//   H.264: the faster preset and the grain tuning, which keeps the small coefficients of
//   one-pixel detail (sparks, the flame's noise) that the default tuning drops. CRF 16 where
//   colour samples straddle the VGA pixels' edges, so that exact colours are out of reach and
//   the file stays small; CRF 4 where the blocks are even both ways, the careful capture whose
//   point is the exact colours. x264 picks the level the size and rate need.
//   Lossless H.264: libx264rgb at qp 0, RGB in the High 4:4:4 Predictive profile.
//   VP9: constant quality 10 at the realtime deadline, speed 6, with row threads, which is
//   both faster and closer to the colours than the "good" deadline at the same size (README's
//   benchmark section has the figures).
#include "platform/record/ffmpeg/constant_rate_recorder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/record/ffmpeg/av_output.h"
#include "platform/record/ffmpeg/startable_threads.h"
#include "platform/record/ffmpeg/thread_shortfall.h"
#include "platform/record/ffmpeg/yuv420_picture.h"

namespace platform::record {
namespace {

// The encoder's threads. x264 keeps a look-ahead of whole pictures per thread: at most 8
// threads keep the memory near half a gigabyte at 1600x1200 on a large machine. With N threads
// an encoder starts N and up to `helpers` more (x264: the look-ahead and its helpers); with one
// it starts none. Under a limit of threads it gets as many as can be started, and a line on
// standard error says so.
int Threads(const char* encoder, int helpers) {
  const int wanted = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const auto started = [helpers](int threads) { return threads + helpers; };
  const int startable = wanted == 1 ? 0 : StartableThreads(started(wanted));
  int threads = wanted;
  while (threads > 1 && started(threads) > startable) --threads;
  if (threads < wanted) NoteThreadShortfall(encoder, threads, wanted);
  return threads;
}

void TagBt709(AVCodecContext& encoder) {
  encoder.color_range = AVCOL_RANGE_MPEG;
  encoder.colorspace = AVCOL_SPC_BT709;
  encoder.color_primaries = AVCOL_PRI_BT709;
  encoder.color_trc = AVCOL_TRC_BT709;
}

void ConfigureH264(AVCodecContext& encoder) {
  encoder.profile = FF_PROFILE_H264_HIGH;
  encoder.thread_count = Threads("MP4", 3);
  TagBt709(encoder);
  av_opt_set(encoder.priv_data, "preset", "faster", 0);
  av_opt_set(encoder.priv_data, "crf", "16", 0);
  av_opt_set(encoder.priv_data, "profile", "high", 0);
  av_opt_set(encoder.priv_data, "tune", "grain", 0);
}

void ConfigureH264EvenBlocks(AVCodecContext& encoder) {
  ConfigureH264(encoder);
  av_opt_set(encoder.priv_data, "crf", "4", 0);
}

void ConfigureH264Rgb(AVCodecContext& encoder) {
  encoder.thread_count = Threads("MP4", 3);
  encoder.color_range = AVCOL_RANGE_JPEG;
  encoder.colorspace = AVCOL_SPC_RGB;
  encoder.color_primaries = AVCOL_PRI_BT709;
  encoder.color_trc = AVCOL_TRC_IEC61966_2_1;
  av_opt_set(encoder.priv_data, "preset", "faster", 0);
  av_opt_set(encoder.priv_data, "qp", "0", 0);
}

void ConfigureVp9(AVCodecContext& encoder) {
  encoder.thread_count = Threads("WebM", 0);
  encoder.bit_rate = 0;  // constant quality
  TagBt709(encoder);
  av_opt_set(encoder.priv_data, "crf", "10", 0);
  av_opt_set(encoder.priv_data, "deadline", "realtime", 0);
  av_opt_set(encoder.priv_data, "cpu-used", "6", 0);
  av_opt_set(encoder.priv_data, "row-mt", "1", 0);
}

AvStreamSetup SetupOf(VideoCodec codec, int rate, int width, int height) {
  const AVRational timeBase{1, rate}, frameRate{rate, 1}, square{1, 1};
  switch (codec) {
    case VideoCodec::kH264Rgb:
      return {"mp4",    "libx264rgb", width,  height,           AV_PIX_FMT_RGB24,
              timeBase, frameRate,    square, ConfigureH264Rgb, "+faststart"};
    case VideoCodec::kVp9:
      return {"webm",   "libvpx-vp9", width,  height,       AV_PIX_FMT_YUV420P,
              timeBase, frameRate,    square, ConfigureVp9, nullptr};
    case VideoCodec::kH264:
      break;
  }
  // Blocks even both ways (each VGA pixel 2m x 2n): every colour sample lies inside one VGA
  // pixel, and the low CRF brings the blocks' centres within 4 levels of their colours.
  const bool evenBlocks =
      width % (2 * runtime::kScreenWidth) == 0 && height % (2 * runtime::kScreenHeight) == 0;
  return {"mp4",
          "libx264",
          width,
          height,
          AV_PIX_FMT_YUV420P,
          timeBase,
          frameRate,
          square,
          evenBlocks ? ConfigureH264EvenBlocks : ConfigureH264,
          "+faststart"};
}

}  // namespace

ConstantRateRecorder::ConstantRateRecorder(int fd, std::string path, VideoCodec videoCodec,
                                           int rate, int width, int height)
    : codec(videoCodec), timeline(rate), picture(width, height) {
  output = std::make_unique<AvOutput>(fd, std::move(path), SetupOf(codec, rate, width, height));
}

ConstantRateRecorder::ConstantRateRecorder(int fd, std::string path, VideoCodec videoCodec,
                                           int rate, int width, int height,
                                           const picture::PictureControls& pictureControls)
    : ConstantRateRecorder(fd, std::move(path), videoCodec, rate, width, height) {
  crt = std::make_unique<picture::CrtLook>();
  if (crt->Plan(width, height) == picture::CrtPattern::kNone) {
    crt.reset();
    return;
  }
  controls = pictureControls;
  crtRow.resize(static_cast<std::size_t>(width));
}

ConstantRateRecorder::~ConstantRateRecorder() = default;

void ConstantRateRecorder::Take(std::int64_t, runtime::FramebufferView framebuffer,
                                runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  timeline.Take(framebuffer, palette, durationMicroseconds, *this);
}

void ConstantRateRecorder::Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                                std::int64_t first, std::int64_t count) {
  if (crt) {
    // The CRT look in place of the enlarged picture, a row at a time into its RGB.
    crt->SetColours(palette, controls);
    for (int y = 0; y < picture.Height(); ++y) {
      crt->DrawRows(framebuffer, y, y + 1, crtRow.data(), picture.Width());
      std::uint8_t* rgb = picture.Row(y);
      for (const std::uint32_t pixel : crtRow) {
        *rgb++ = static_cast<std::uint8_t>(pixel >> 16);
        *rgb++ = static_cast<std::uint8_t>(pixel >> 8);
        *rgb++ = static_cast<std::uint8_t>(pixel);
      }
    }
  } else {
    picture.Enlarge(framebuffer, palette);
  }
  AVFrame& frame = output->Picture();
  if (codec == VideoCodec::kH264Rgb) {
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 3;
    for (int y = 0; y < picture.Height(); ++y)
      std::memcpy(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0],
                  picture.Row(y), rowBytes);
  } else {
    ConvertToYuv420(picture, frame);
  }
  for (std::int64_t n = 0; n < count; ++n) output->Send(first + n, 1);
}

void ConstantRateRecorder::Finish() {
  timeline.Finish(*this);
  output->Finish();
}

}  // namespace platform::record
