// FFV1 version 3 with slice checksums, every frame a key frame, so that a damaged archive
// loses one picture at most; timestamps in microseconds, which Matroska keeps in milliseconds.
#include "platform/record/ffmpeg/mkv_recorder.h"

#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/dac_colour.h"
#include "platform/record/ffmpeg/av_output.h"

namespace platform::record {
namespace {

void ConfigureFfv1(AVCodecContext& encoder) {
  encoder.gop_size = 1;
  encoder.level = 3;
  encoder.color_range = AVCOL_RANGE_JPEG;
  encoder.colorspace = AVCOL_SPC_RGB;
  av_opt_set_int(encoder.priv_data, "slicecrc", 1, 0);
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
  // Blue, green, red and an unused byte per pixel.
  std::uint8_t colours[256][4] = {};
  for (int i = 0; i < 256; ++i) {
    colours[i][0] = WidenComponent(palette[i * 3 + 2]);
    colours[i][1] = WidenComponent(palette[i * 3 + 1]);
    colours[i][2] = WidenComponent(palette[i * 3 + 0]);
  }
  AVFrame& picture = output->Picture();
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    std::uint8_t* line = picture.data[0] + y * picture.linesize[0];
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      std::memcpy(line + x * 4, colours[framebuffer[y * runtime::kScreenWidth + x]], 4);
    }
  }
  output->Send(elapsedMicroseconds, durationMicroseconds);
  elapsedMicroseconds += durationMicroseconds;
}

void MkvRecorder::Finish() { output->Finish(); }

}  // namespace platform::record
