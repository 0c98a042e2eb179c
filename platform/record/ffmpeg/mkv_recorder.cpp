// FFV1 version 3 with slice checksums, every frame a key frame, so that a damaged archive
// loses one picture at most; timestamps in microseconds, which Matroska keeps in milliseconds.
// Each picture is cut into 3x3 slices; pictures are coded several at once, one on each thread.
#include "platform/record/ffmpeg/mkv_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include "platform/dac_colour.h"
#include "platform/record/ffmpeg/av_output.h"
#include "platform/record/ffmpeg/picture_threads.h"

namespace platform::record {
namespace {

// Nine slices: the file is smaller than with FFV1's own four (each slice's contexts fit its part
// better), while many more slices make it larger again.
constexpr int kSlices = 9;
// Each thread's encoder zeroes a 10 MB output buffer when it codes its first picture and hands
// it back at the end, a few milliseconds each, one at a time: past eight threads a run gains
// nothing more.
constexpr int kMostThreads = 8;

void ConfigureFfv1(AVCodecContext& encoder) {
  encoder.gop_size = 1;
  encoder.level = 3;
  encoder.color_range = AVCOL_RANGE_JPEG;
  encoder.colorspace = AVCOL_SPC_RGB;
  av_opt_set_int(encoder.priv_data, "slicecrc", 1, 0);
  encoder.slices = kSlices;
}

// Blue, green, red and an unused byte per pixel, as one word in memory order.
void FillBgr0(AVFrame& picture, runtime::FramebufferView framebuffer,
              runtime::PaletteView palette) {
  std::uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t bytes[4] = {WidenComponent(palette[i * 3 + 2]),
                                   WidenComponent(palette[i * 3 + 1]),
                                   WidenComponent(palette[i * 3 + 0]), 0};
    std::memcpy(&colours[i], bytes, 4);
  }
  std::uint32_t line[runtime::kScreenWidth];
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    const std::uint8_t* indices = framebuffer.data() + y * runtime::kScreenWidth;
    for (int x = 0; x < runtime::kScreenWidth; ++x) line[x] = colours[indices[x]];
    std::memcpy(picture.data[0] + y * picture.linesize[0], line, sizeof line);
  }
}

// The line on standard error when fewer threads could be started than were wanted.
void NoteFewerThreads(int started, int wanted) {
  char note[128];
  const int length = std::snprintf(note, sizeof note,
                                   "vgaintro: the MKV encoder runs %d thread%s, not %d: the "
                                   "process can start no more\n",
                                   started, started == 1 ? "" : "s", wanted);
  if (length > 0 &&
      ::write(2, note, static_cast<unsigned>(std::min<std::size_t>(length, sizeof note - 1))) < 0) {
    // Nothing more to do about a note that cannot be written.
  }
}

}  // namespace

int MkvRecorder::DefaultThreads() {
  const int processors = std::clamp(av_cpu_count(), 1, kMostThreads);
  return processors == 1 ? 0 : processors;
}

MkvRecorder::MkvRecorder(int fd, std::string path, int wanted) {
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
  if (wanted < 1) return;
  threads = std::make_unique<PictureThreads>(*output, wanted, FillBgr0);
  // With none started the pictures are coded here, on one thread still.
  const int started = threads->Started();
  if (std::max(started, 1) < wanted) NoteFewerThreads(std::max(started, 1), wanted);
  if (started == 0) threads.reset();
}

MkvRecorder::~MkvRecorder() = default;

void MkvRecorder::Take(std::int64_t, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  if (threads) {
    threads->Take(framebuffer, palette, elapsedMicroseconds, durationMicroseconds);
  } else {
    FillBgr0(output->Picture(), framebuffer, palette);
    output->Send(elapsedMicroseconds, durationMicroseconds);
  }
  elapsedMicroseconds += durationMicroseconds;
}

void MkvRecorder::WriteKept() {
  if (threads) threads->WriteAll();
}

void MkvRecorder::Finish() {
  if (threads) threads->WriteAll();
  output->Finish();
}

}  // namespace platform::record
