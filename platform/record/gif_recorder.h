// Records the pictures of a run as an animated GIF in real time: frames at a constant rate
// (50 a second by default, delays of 2/100 s, the shortest browsers honour), a run of equal
// frames one picture with the summed delay, so the title card is one picture of its time on
// the screen. Every picture has its own colour table (the fade changes the palette), what did
// not change since the previous picture is left transparent, and each VGA pixel becomes a block
// of whole pixels of its exact colour at the chosen size. It plays once, or loops forever.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/record/frame_timeline.h"
#include "platform/record/gif_lzw.h"
#include "platform/record/recording_settings.h"
#include "runtime/picture_sink.h"

struct GifFileType;
struct ColorMapObject;

namespace platform::record {

class GifRecorder : public runtime::PictureSink, private FrameTimeline::Frames {
 public:
  // Writes to `fd` (not owned; open for writing, at its start) at the settings' rate (at most
  // kGifFramesPerSecond), size and loop; `path` names the file in messages. Throws
  // runtime::OutputFailure when the encoder cannot start.
  GifRecorder(int fd, std::string path, const RecordingSettings& settings = {});
  ~GifRecorder() override;
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Adds one picture, on the screen for `durationMicroseconds`. Throws runtime::OutputFailure
  // when the file cannot be written.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Writes the last picture, the end of the file and flushes it. Throws runtime::OutputFailure
  // on a failure.
  void Finish() override;

  // The start of frame `frame` in hundredths of a second, at `framesPerSecond`.
  static std::int64_t FrameStart(std::int64_t frame, int framesPerSecond);

  // Called by giflib for every piece of the file.
  int Write(const std::uint8_t* bytes, int length);

 private:
  void Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette, std::int64_t first,
            std::int64_t count) override;
  // Writes one picture lasting `delay` hundredths of a second.
  void Encode(runtime::FramebufferView framebuffer, runtime::PaletteView palette, int delay);
  [[noreturn]] void Fail(const char* what);
  bool WriteAll(const std::uint8_t* bytes, std::size_t size);
  bool Flush();

  int fd;
  std::string path;
  int framesPerSecond;
  int width;
  int height;
  FrameTimeline timeline;
  GifFileType* gif = nullptr;
  ColorMapObject* colours = nullptr;
  int writeError = 0;
  bool first = true;
  // Where each VGA column and row begins in the picture, and one past the last.
  std::array<int, runtime::kScreenWidth + 1> columnStart{};
  std::array<int, runtime::kScreenHeight + 1> rowStart{};
  // What the decoder shows after the previous picture: its pixels and 6-bit palette.
  std::array<std::uint8_t, runtime::kFramebufferBytes> shownPixels{};
  std::array<std::uint8_t, runtime::kPaletteBytes> shownPalette{};
  std::vector<std::uint8_t> row;  // one row of the picture, made before the first
  GifLzw lzw;
  std::array<std::uint8_t, 1 << 16> buffer{};
  std::size_t buffered = 0;
};

}  // namespace platform::record
