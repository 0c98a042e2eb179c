// Keeping the pictures of a run: PNG files in a directory, and a checksum log with one line
// per picture for regression tests.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "runtime/picture_sink.h"

namespace platform {

// Makes the directory (and its parents) if needed and checks that a file can be written in
// it. Returns an empty string when it can, else a one-line reason naming the directory.
std::string PrepareFrameDirectory(const std::string& directory);

// Writes DIR/title.png for the title card and DIR/frame-0001.png, ... for the frames.
class PngFrames : public runtime::PictureSink {
 public:
  explicit PngFrames(std::string frameDirectory) : directory(std::move(frameDirectory)) {}
  // Each picture is written when it is handed over; its duration is not kept.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  void Finish() override {}
  // The file name of a picture: "title.png" for frame 0, "frame-0001.png" for frame 1.
  static std::string FileName(std::int64_t frame);

 private:
  std::string directory;
};

// Writes "NAME CRC-OF-FRAMEBUFFER CRC-OF-PALETTE" per picture, NAME as in PngFrames without
// ".png" and each CRC-32 as eight lower-case hexadecimal digits.
class ChecksumLog : public runtime::PictureSink {
 public:
  explicit ChecksumLog(std::string path);
  ~ChecksumLog() override;
  // Empty when the log could be opened, else the reason.
  const std::string& OpenError() const { return openError; }
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Flushes and closes; throws OutputFailure when the log could not be written in full.
  void Finish() override;

 private:
  std::string path;
  std::string openError;
  std::FILE* file = nullptr;
};

// One line of the checksum log for a picture, without its line end: into a buffer of the
// caller (nothing allocated, for the log's per-frame path), or as a string.
using ChecksumLineText = std::array<char, 48>;
void FormatChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                        ChecksumLineText& line);
std::string ChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette);

}  // namespace platform
