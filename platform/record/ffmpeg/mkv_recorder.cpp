// FFV1 version 3 with slice checksums, every frame a key frame, so that a damaged archive
// loses one picture at most; timestamps in microseconds, which Matroska keeps in milliseconds.
// Each picture is cut into 3x3 slices coded side by side on FFmpeg's slice threads.
#include "platform/record/ffmpeg/mkv_recorder.h"

#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/dac_colour.h"
#include "platform/record/ffmpeg/av_output.h"

namespace platform::record {
namespace {

// Nine slices code a run on one thread in 0.40 s and on nine in about a quarter of that; the
// file is 2% smaller than with FFV1's own four (each slice's contexts fit its part better),
// while 16 or 24 slices make it 10-18% larger for no measured gain.
constexpr int kSlices = 9;

void ConfigureFfv1(AVCodecContext& encoder) {
  encoder.gop_size = 1;
  encoder.level = 3;
  encoder.color_range = AVCOL_RANGE_JPEG;
  encoder.colorspace = AVCOL_SPC_RGB;
  av_opt_set_int(encoder.priv_data, "slicecrc", 1, 0);
  encoder.slices = kSlices;
  encoder.thread_type = FF_THREAD_SLICE;
  encoder.thread_count =
      static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kSlices));
}

}  // namespace

MkvRecorder::MkvRecorder(int fd, std::string path) {
  // Each pixel is 5 wide and 6 tall: 320x200 shown at 4:3.
  const AvStreamSetup setup{"matroska",
                            "ffv1",
                            runtime::kScreenWidth,
                            runtime::kScreenHeight,
                            AV_PIX_FMT_BGR0,
                            AVRational{1, 1000000},
                            AVRational{0, 1},
                            AVRational{5, 6},
                            ConfigureFfv1,
                            nullptr};
  output = std::make_unique<AvOutput>(fd, std::move(path), setup);
}

MkvRecorder::~MkvRecorder() = default;

void MkvRecorder::Take(std::int64_t, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  // Blue, green, red and an unused byte per pixel, as one word in memory order.
  std::uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t bytes[4] = {WidenComponent(palette[i * 3 + 2]),
                                   WidenComponent(palette[i * 3 + 1]),
                                   WidenComponent(palette[i * 3 + 0]), 0};
    std::memcpy(&colours[i], bytes, 4);
  }
  AVFrame& picture = output->Picture();
  std::uint32_t line[runtime::kScreenWidth];
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    const std::uint8_t* indices = framebuffer.data() + y * runtime::kScreenWidth;
    for (int x = 0; x < runtime::kScreenWidth; ++x) line[x] = colours[indices[x]];
    std::memcpy(picture.data[0] + y * picture.linesize[0], line, sizeof line);
  }
  output->Send(elapsedMicroseconds, durationMicroseconds);
  elapsedMicroseconds += durationMicroseconds;
}

void MkvRecorder::Finish() { output->Finish(); }

}  // namespace platform::record
