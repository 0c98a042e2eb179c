// Keeping the pictures of a run: PNG files in a directory, and a checksum log with one line
// per picture for regression tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/record/checksum_line.h"
#include "platform/record/output_directory.h"
#include "runtime/picture_sink.h"

namespace platform::record {

// Writes DIR/title.png for the title card and DIR/frame-0001.png, ... for the frames, each
// file appearing only once it is complete.
class PngFrames : public runtime::PictureSink {
 public:
  // Opens the directory, making it and its parents if needed, and checks that a file can be
  // written in it. Empty when it cannot, with `reason`, a line naming the directory.
  static std::unique_ptr<PngFrames> Open(const std::string& directory, std::string& reason);
  // Each picture is written when it is handed over; its duration is not kept.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  void Finish() override {}
  // After a failed run (or a failed check before it): removes what this run made, the frames
  // in a directory it created and the directories it created.
  void Abandon();
  // After a successful run: removes the frame files an earlier run left above the last frame
  // this one wrote, so the directory holds one run; files of other names stay.
  void RemoveLaterFrames();
  // The file name of a picture: "title.png" for frame 0, "frame-0001.png" for frame 1.
  static std::string FileName(std::int64_t frame);

 private:
  explicit PngFrames(std::unique_ptr<OutputDirectory> opened) : directory(std::move(opened)) {}
  std::unique_ptr<OutputDirectory> directory;
  // One file per picture, started afresh in the same object each time.
  PendingFile file;
  // The pictures come numbered 0, 1, 2, ...; the files of that unbroken run, [0, written), are
  // kept track of here by their number, any other by the directory.
  std::int64_t written = 0;
  std::int64_t last = 0;  // the highest picture written
};

// Writes "NAME CRC-OF-FRAMEBUFFER CRC-OF-PALETTE" per picture, NAME as in PngFrames without
// ".png" and each CRC-32 as eight lower-case hexadecimal digits. The lines go to a temporary
// file, and the log takes its name only at the end of a successful run; until then an older
// file of that name stays as it was. Each picture's CRC is taken of the whole picture; the
// palette's is taken again only when the palette has changed.
class ChecksumLog : public runtime::PictureSink {
 public:
  // The lines are written kLinesPerWrite at a time, as a write per picture would cost more than
  // the picture's CRC, and whenever the run waits (WriteKept): a paced run's every frame. A failed
  // write is seen, and ends the run, at most kLinesPerWrite pictures late.
  static constexpr std::size_t kLinesPerWrite = 32;

  // Starts the log. Empty when it cannot be written, with `reason`, a line naming the file.
  // An existing file of that name must be a regular file; it is replaced, never written into.
  static std::unique_ptr<ChecksumLog> Open(const std::string& path, std::string& reason);
  // Computes the picture's line. Throws OutputFailure when the lines could not be written; the
  // run then ends at once.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Writes the lines kept; throws OutputFailure when they could not be written.
  void WriteKept() override;
  // Writes the last lines; throws OutputFailure when a line could not be written.
  void Finish() override;
  // Puts the complete log in place, flushed to the disk. Called after a successful run only;
  // throws OutputFailure when that fails.
  void Publish();

 private:
  ChecksumLog(std::string logPath, std::unique_ptr<OutputDirectory> opened, PendingFile started);
  std::string Failure(int code) const;
  // Writes the lines kept; false when the file has failed.
  bool WriteLines();

  std::string path;
  std::unique_ptr<OutputDirectory> directory;
  PendingFile file;
  // The palette of the picture before and its CRC: the palette changes only in the fade.
  std::array<std::uint8_t, runtime::kPaletteBytes> lastPalette{};
  std::uint32_t paletteCrc = 0;
  bool havePalette = false;
  // Lines not yet written, each with its line end.
  std::array<char, kLinesPerWrite * sizeof(ChecksumLineText)> kept{};
  std::size_t keptBytes = 0;
  std::size_t keptLines = 0;
  bool reported = false;  // whether the failure has been thrown
};

}  // namespace platform::record
