// Records the pictures of a run as an animated GIF that plays once: every picture with its own
// colour table (the fade changes the palette), what did not change since the previous picture
// left transparent, the title card held for its time on the screen and every frame of the
// scene shown for 2/100 s, the shortest delay browsers honour.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/picture_sink.h"

struct GifFileType;
struct ColorMapObject;

namespace platform::record {

class GifRecorder : public runtime::PictureSink {
 public:
  // The delay of every frame of the scene, in hundredths of a second.
  static constexpr int kSceneDelay = 2;

  // Writes to `fd` (not owned; open for writing, at its start); `path` names the file in
  // messages. Throws runtime::OutputFailure when the encoder cannot start.
  GifRecorder(int fd, std::string path);
  ~GifRecorder() override;
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Adds one picture: frame 0 is the title card, shown for `durationMicroseconds`; the frames
  // of the scene get kSceneDelay. Throws runtime::OutputFailure when the file cannot be written.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Writes the end of the file and flushes it. Throws runtime::OutputFailure on a failure.
  void Finish() override;

  // Called by giflib for every piece of the file.
  int Write(const std::uint8_t* bytes, int length);

 private:
  [[noreturn]] void Fail(const char* what);
  bool WriteAll(const std::uint8_t* bytes, std::size_t size);
  bool Flush();

  int fd;
  std::string path;
  GifFileType* gif = nullptr;
  ColorMapObject* colours = nullptr;
  int writeError = 0;
  bool first = true;
  // What the decoder shows after the previous picture: its pixels and 6-bit palette.
  std::array<std::uint8_t, runtime::kFramebufferBytes> shownPixels{};
  std::array<std::uint8_t, runtime::kPaletteBytes> shownPalette{};
  std::array<std::uint8_t, runtime::kScreenWidth> row{};
  std::array<std::uint8_t, 1 << 16> buffer{};
  std::size_t buffered = 0;
};

}  // namespace platform::record
