// PNG frames and the checksum log.
#include "platform/record/frame_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/quoted_text.h"
#include "platform/record/png_writer.h"

namespace platform::record {
std::unique_ptr<PngFrames> PngFrames::Open(const std::string& path, std::string& reason) {
  if (path.empty()) {
    reason = "the frame directory name is empty";
    return nullptr;
  }
  DirectoryFailure failure;
  auto directory = OutputDirectory::Open(path, OutputDirectory::Creation::kCreate, failure);
  if (!directory) {
    reason = failure.creating ? "cannot create frame directory " + Quoted(failure.path) + ": " +
                                    std::strerror(failure.code)
                              : "cannot use " + Quoted(path) +
                                    " as frame directory: " + std::strerror(failure.code);
    return nullptr;
  }
  if (const int code = directory->CheckWritable(); code != 0) {
    reason = "cannot write in frame directory " + Quoted(path) + ": " + std::strerror(code);
    directory->RemoveWhatWasMade();
    return nullptr;
  }
  return std::unique_ptr<PngFrames>(new PngFrames(std::move(directory)));
}

std::string PngFrames::FileName(std::int64_t frame) {
  char name[32];
  WritePictureName(frame, name, sizeof name);
  return std::string(name) + ".png";
}

void PngFrames::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                     runtime::PaletteView palette, std::int64_t) {
  char name[32];
  const int length = WritePictureName(frame, name, sizeof name - 4);
  std::memcpy(name + length, ".png", 5);
  const bool inSequence = frame == written;
  int code = directory->Start(file, name, !inSequence);
  std::string error =
      code != 0 ? std::strerror(code) : EncodePng(file, framebuffer, palette, PngShape::kVgaPixels);
  if (error.empty() && !file.Commit(Durability::kUnsynced)) error = std::strerror(file.Error());
  if (!error.empty()) {
    file = PendingFile();  // its temporary goes now
    throw runtime::OutputFailure("cannot write frame " + Quoted(directory->Path() + "/" + name) +
                                 ": " + error);
  }
  if (inSequence) ++written;
  last = std::max(last, frame);
}

void PngFrames::RemoveLaterFrames() {
  // "frame-" four or more digits ".png", as FileName makes them.
  const auto frameNumber = [](std::string_view name) -> std::int64_t {
    if (!name.starts_with("frame-") || !name.ends_with(".png") || name.size() < 14) return -1;
    const std::string_view digits = name.substr(6, name.size() - 10);
    std::int64_t number = 0;
    for (const char digit : digits) {
      if (digit < '0' || digit > '9' || number > 1'000'000'000) return -1;
      number = number * 10 + (digit - '0');
    }
    return FileName(number) == name ? number : -1;
  };
  for (const std::string& name : directory->EntryNames()) {
    if (frameNumber(name) > last) directory->Remove(name);
  }
}

void PngFrames::Abandon() {
  file = PendingFile();
  for (std::int64_t frame = 0; frame < written; ++frame) directory->RemoveMade(FileName(frame));
  directory->RemoveWhatWasMade();
}

std::unique_ptr<ChecksumLog> ChecksumLog::Open(const std::string& path, std::string& reason) {
  const auto [folder, name] = OutputDirectory::SplitPath(path);
  const auto failed = [&reason, &path](int code) {
    reason = "cannot write checksum log " + Quoted(path) + ": " + std::strerror(code);
    return nullptr;
  };
  if (name.empty()) return failed(EISDIR);
  DirectoryFailure failure;
  auto directory = OutputDirectory::Open(folder, OutputDirectory::Creation::kMustExist, failure);
  if (!directory) return failed(failure.code);
  // The log replaces a regular file only: a device (/dev/stdout, /dev/null), a FIFO or a link
  // under its name would otherwise be replaced itself, or followed.
  if (const std::string refusal = directory->Refusal(name); !refusal.empty()) {
    reason = "cannot write checksum log " + Quoted(path) + ": " + refusal;
    return nullptr;
  }
  int code = 0;
  std::optional<PendingFile> file = directory->Create(name, code);
  if (!file) return failed(code);
  return std::unique_ptr<ChecksumLog>(
      new ChecksumLog(path, std::move(directory), std::move(*file)));
}

ChecksumLog::ChecksumLog(std::string logPath, std::unique_ptr<OutputDirectory> opened,
                         PendingFile started)
    : path(std::move(logPath)), directory(std::move(opened)), file(std::move(started)) {}

std::string ChecksumLog::Failure(int code) const {
  return "cannot write checksum log " + Quoted(path) + ": " + std::strerror(code);
}

bool ChecksumLog::WriteLines() {
  const bool written = file.Write(std::string_view(kept.data(), keptBytes));
  keptBytes = 0;
  keptLines = 0;
  return written;
}

void ChecksumLog::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t) {
  const std::uint32_t pictureCrc = Crc32(framebuffer);
  if (!havePalette || !std::equal(palette.begin(), palette.end(), lastPalette.begin())) {
    std::copy(palette.begin(), palette.end(), lastPalette.begin());
    paletteCrc = Crc32(palette);
    havePalette = true;
  }
  ChecksumLineText line;
  const std::size_t length = FormatChecksumLine(frame, pictureCrc, paletteCrc, line);
  std::memcpy(kept.data() + keptBytes, line.data(), length);
  kept[keptBytes + length] = '\n';
  keptBytes += length + 1;
  if (++keptLines == kLinesPerWrite) WriteKept();
}

void ChecksumLog::WriteKept() {
  if (keptLines == 0 || reported) return;
  if (!WriteLines()) {
    reported = true;
    throw runtime::OutputFailure(Failure(file.Error()));
  }
}

// A failure already reported has ended the run; it is not said twice.
void ChecksumLog::Finish() { WriteKept(); }

void ChecksumLog::Publish() {
  WriteKept();
  if (!file.Commit(Durability::kSynced)) throw runtime::OutputFailure(Failure(file.Error()));
}

}  // namespace platform::record
