// The picture is converted to BT.709 limited-range yuv420p of its 5x6 enlargement straight from
// the palette: each colour's Y, Cb and Cr are computed once per picture, the luma rows are the
// VGA row's values five times each and six rows alike, and each chroma sample is the average of
// its 2x2 pixels (two colours where the sample straddles two VGA columns). libx264 encodes it at
// CRF 16 with the faster preset.
#include "platform/record/ffmpeg/mp4_recorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/dac_colour.h"
#include "platform/record/ffmpeg/av_output.h"
#include "runtime/picture_sink.h"

namespace platform::record {
namespace {

// How many threads the process can start now, up to `wanted`: each one started waits until all
// are counted, since a limit of processes or threads (ulimit -u, a container's) counts them
// together, then all of them end.
int StartableThreads(int wanted) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return 0;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, PTHREAD_STACK_MIN);
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(wanted));
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    const auto waitForTheEnd = [](void* readEnd) -> void* {
      char byte;
      while (::read(*static_cast<int*>(readEnd), &byte, 1) < 0 && errno == EINTR) {
      }
      return nullptr;
    };
    if (pthread_create(&thread, &attributes, waitForTheEnd, &ends[0]) != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  ::close(ends[1]);  // every waiting read ends
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  ::close(ends[0]);
  return static_cast<int>(started.size());
}

void ConfigureH264(AVCodecContext& encoder) {
  encoder.profile = FF_PROFILE_H264_HIGH;
  // x264 keeps a look-ahead of whole 1600x1200 pictures per thread: at most 8 threads keep
  // the memory near half a gigabyte on a large machine. With N threads it starts N and up to
  // three more (the look-ahead and its helpers); with one it starts none. Under a limit of
  // threads it gets as many as can be started.
  const int wanted = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const auto started = [](int threads) { return threads + 3; };
  const int startable = wanted == 1 ? 0 : StartableThreads(started(wanted));
  int threads = wanted;
  while (threads > 1 && started(threads) > startable) --threads;
  encoder.thread_count = threads;
  if (encoder.thread_count < wanted) {
    char note[128];
    const int length =
        std::snprintf(note, sizeof note,
                      "intro: the MP4 encoder runs %d thread%s, not %d: the process "
                      "can start no more\n",
                      encoder.thread_count, encoder.thread_count == 1 ? "" : "s", wanted);
    if (length > 0 && ::write(2, note, std::min<std::size_t>(length, sizeof note - 1)) < 0) {
      // Nothing more to do about a note that cannot be written.
    }
  }
  encoder.color_range = AVCOL_RANGE_MPEG;
  encoder.colorspace = AVCOL_SPC_BT709;
  encoder.color_primaries = AVCOL_PRI_BT709;
  encoder.color_trc = AVCOL_TRC_BT709;
  // "faster" rather than "fast": two reference frames and a quicker sub-pixel search, a shorter
  // encode for a slightly larger file (README's benchmark section has the figures).
  av_opt_set(encoder.priv_data, "preset", "faster", 0);
  av_opt_set(encoder.priv_data, "crf", "16", 0);
  av_opt_set(encoder.priv_data, "profile", "high", 0);
  // The grain tuning keeps the small coefficients of one-pixel detail (sparks, the flame's
  // noise) that the default psychovisual tuning drops: the worst block of a whole run is then
  // 16 levels off instead of 61 (with the fast preset), for a file about a third larger.
  av_opt_set(encoder.priv_data, "tune", "grain", 0);
}

}  // namespace

std::int64_t Mp4Recorder::FrameCount(std::int64_t durationMicroseconds, int framesPerSecond) {
  const std::int64_t frames = (durationMicroseconds * framesPerSecond + 500000) / 1000000;
  return std::max<std::int64_t>(frames, 1);
}

Mp4Recorder::Mp4Recorder(int fd, std::string path, int rate) : framesPerSecond(rate) {
  const AvStreamSetup setup{"mp4",
                            "libx264",
                            kWidth,
                            kHeight,
                            AV_PIX_FMT_YUV420P,
                            AVRational{1, rate},
                            AVRational{rate, 1},
                            AVRational{1, 1},
                            ConfigureH264,
                            "+faststart"};
  output = std::make_unique<AvOutput>(fd, path, setup);
  // The VGA columns of the two luma samples under each chroma sample.
  for (int x = 0; x < kWidth / 2; ++x) {
    chromaColumns[x][0] = static_cast<std::uint16_t>(2 * x / kBlockWidth);
    chromaColumns[x][1] = static_cast<std::uint16_t>((2 * x + 1) / kBlockWidth);
  }
}

Mp4Recorder::~Mp4Recorder() = default;

void Mp4Recorder::Take(std::int64_t, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  // BT.709 from full-range RGB to limited range: luma 16..235, chroma 16..240 around 128. Chroma
  // is kept in 1/256 levels so that the average of two colours is rounded once.
  constexpr double kRed = 0.2126;
  constexpr double kBlue = 0.0722;
  constexpr double kGreen = 1 - kRed - kBlue;
  std::uint8_t luma[256];
  int blueDifference[256];
  int redDifference[256];
  for (int i = 0; i < 256; ++i) {
    const double r = WidenComponent(palette[i * 3 + 0]);
    const double g = WidenComponent(palette[i * 3 + 1]);
    const double b = WidenComponent(palette[i * 3 + 2]);
    const double y = kRed * r + kGreen * g + kBlue * b;
    luma[i] = static_cast<std::uint8_t>(std::lround(16 + y * 219 / 255));
    blueDifference[i] =
        static_cast<int>(std::lround(256 * (128 + (b - y) / (2 * (1 - kBlue)) * 224 / 255)));
    redDifference[i] =
        static_cast<int>(std::lround(256 * (128 + (r - y) / (2 * (1 - kRed)) * 224 / 255)));
  }
  AVFrame& picture = output->Picture();
  constexpr int kChromaRows = kBlockHeight / 2;  // chroma rows per VGA row
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    const std::uint8_t* row = framebuffer.data() + y * runtime::kScreenWidth;
    std::uint8_t* lumaRow =
        picture.data[0] + static_cast<std::ptrdiff_t>(y) * kBlockHeight * picture.linesize[0];
    for (int x = 0; x < runtime::kScreenWidth; ++x)
      std::memset(lumaRow + x * kBlockWidth, luma[row[x]], kBlockWidth);
    for (int i = 1; i < kBlockHeight; ++i)
      std::memcpy(lumaRow + i * picture.linesize[0], lumaRow, kWidth);
    std::uint8_t* blueRow =
        picture.data[1] + static_cast<std::ptrdiff_t>(y) * kChromaRows * picture.linesize[1];
    std::uint8_t* redRow =
        picture.data[2] + static_cast<std::ptrdiff_t>(y) * kChromaRows * picture.linesize[2];
    for (int x = 0; x < kWidth / 2; ++x) {
      const std::uint8_t left = row[chromaColumns[x][0]];
      const std::uint8_t right = row[chromaColumns[x][1]];
      blueRow[x] =
          static_cast<std::uint8_t>((blueDifference[left] + blueDifference[right] + 256) >> 9);
      redRow[x] =
          static_cast<std::uint8_t>((redDifference[left] + redDifference[right] + 256) >> 9);
    }
    for (int i = 1; i < kChromaRows; ++i) {
      std::memcpy(blueRow + i * picture.linesize[1], blueRow, kWidth / 2);
      std::memcpy(redRow + i * picture.linesize[2], redRow, kWidth / 2);
    }
  }

  for (std::int64_t n = FrameCount(durationMicroseconds, framesPerSecond); n > 0; --n) {
    output->Send(nextTimestamp++, 1);
  }
}

void Mp4Recorder::Finish() { output->Finish(); }

}  // namespace platform::record
