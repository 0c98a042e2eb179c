// Records the pictures of a run as lossless archival video: FFV1 in Matroska at 320x200, each
// picture's palette applied (RGB), the 4:3 display shape set in the container, and
// every picture stamped with the time it appeared, so decoding gives back every picture and
// its time on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/picture_sink.h"

namespace platform::record {

class AvOutput;
class PictureThreads;

class MkvRecorder : public runtime::PictureSink {
 public:
  // The threads that code pictures by default: one for each processor the process may run on,
  // up to 8; none on one processor.
  static int DefaultThreads();

  // Writes to `fd` (not owned; open for reading and writing, at its start); `path` names the
  // file in messages. The pictures are coded on `threads` threads, as many as can be started,
  // or with none on the thread that calls Take; the file is the same. Throws
  // runtime::OutputFailure.
  MkvRecorder(int fd, std::string path, int threads = DefaultThreads());
  ~MkvRecorder() override;

  // Adds one picture. Throws runtime::OutputFailure.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Writes the pictures the threads are coding. Throws runtime::OutputFailure.
  void WriteKept() override;
  // Throws runtime::OutputFailure when the end of the file cannot be written.
  void Finish() override;

 private:
  std::unique_ptr<AvOutput> output;
  std::unique_ptr<PictureThreads> threads;  // none when the pictures are coded on this thread
  std::int64_t elapsedMicroseconds = 0;
};

}  // namespace platform::record
