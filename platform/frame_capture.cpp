// PNG frames and the checksum log.
#include "platform/frame_capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <zlib.h>

#include "platform/png_writer.h"

namespace platform {
namespace {

// "title" for frame 0, "frame-0001" for frame 1: the name of a picture without its extension.
// Returns its length.
int WritePictureName(std::int64_t frame, char* out, std::size_t size) {
  if (frame == 0) return std::snprintf(out, size, "title");
  return std::snprintf(out, size, "frame-%04lld", static_cast<long long>(frame));
}

// zlib's CRC-32, the checksum of PNG and zip.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

std::string PrepareFrameDirectory(const std::string& directory) {
  if (directory.empty()) return "the frame directory name is empty";
  // mkdir -p: every prefix ending before a slash, then the whole path.
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string prefix = directory.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return "cannot create frame directory '" + prefix + "': " + std::strerror(errno);
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "cannot use '" + directory + "' as frame directory: " + std::strerror(ENOTDIR);
  }
  const std::string probe = directory + "/.intro-write-test";
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (!file) return "cannot write in frame directory '" + directory + "': " + std::strerror(errno);
  std::fclose(file);
  std::remove(probe.c_str());
  return {};
}

std::string PngFrames::FileName(std::int64_t frame) {
  char name[32];
  WritePictureName(frame, name, sizeof name);
  return std::string(name) + ".png";
}

void PngFrames::Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                     std::int64_t) {
  const std::string path = directory + "/" + FileName(frame);
  const std::string error = WritePng(path, framebuffer, palette);
  if (!error.empty()) throw runtime::OutputFailure("cannot write frame '" + path + "': " + error);
}

void FormatChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                        ChecksumLineText& line) {
  const std::uint32_t pictureCrc = Crc32(framebuffer);
  const std::uint32_t paletteCrc = Crc32(palette);
  const int nameLength = WritePictureName(frame, line.data(), line.size());
  std::snprintf(line.data() + nameLength, line.size() - static_cast<std::size_t>(nameLength), " %08x %08x",
                pictureCrc, paletteCrc);
}

std::string ChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  ChecksumLineText line;
  FormatChecksumLine(frame, framebuffer, palette, line);
  return line.data();
}

ChecksumLog::ChecksumLog(std::string logPath) : path(std::move(logPath)) {
  file = std::fopen(path.c_str(), "w");
  if (!file) openError = "cannot write checksum log '" + path + "': " + std::strerror(errno);
}

ChecksumLog::~ChecksumLog() {
  if (file) std::fclose(file);
}

void ChecksumLog::Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                       std::int64_t) {
  if (!file) return;
  ChecksumLineText line;
  FormatChecksumLine(frame, framebuffer, palette, line);
  if (std::fputs(line.data(), file) < 0 || std::fputc('\n', file) == EOF) {
    const int code = errno;
    // Reported once, here: Finish has nothing left to say about this log.
    std::fclose(file);
    file = nullptr;
    throw runtime::OutputFailure("cannot write checksum log '" + path + "': " + std::strerror(code));
  }
}

void ChecksumLog::Finish() {
  if (!file) return;
  const bool failed = std::fflush(file) != 0 || std::ferror(file);
  const int code = errno;
  std::fclose(file);
  file = nullptr;
  if (failed) throw runtime::OutputFailure("cannot write checksum log '" + path + "': " + std::strerror(code));
}

}  // namespace platform
