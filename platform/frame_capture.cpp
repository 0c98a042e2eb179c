// PNG frames and the checksum log.
#include "platform/frame_capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crc32.h"
#include "platform/png_writer.h"

namespace platform {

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
  if (frame == 0) return "title.png";
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04lld.png", static_cast<long long>(frame));
  return name;
}

void PngFrames::Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                     std::int64_t) {
  const std::string path = directory + "/" + FileName(frame);
  const std::string error = WritePng(path, framebuffer, palette);
  if (!error.empty()) throw runtime::OutputFailure("cannot write frame '" + path + "': " + error);
}

std::string ChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  std::string name = PngFrames::FileName(frame);
  name.resize(name.size() - 4);
  char line[64];
  std::snprintf(line, sizeof line, "%s %08x %08x", name.c_str(), Crc32(framebuffer), Crc32(palette));
  return line;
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
  const std::string line = ChecksumLine(frame, framebuffer, palette) + "\n";
  if (std::fputs(line.c_str(), file) < 0) {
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
