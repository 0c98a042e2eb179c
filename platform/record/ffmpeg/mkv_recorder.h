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

class MkvRecorder : public runtime::PictureSink {
 public:
  // Writes to `fd` (not owned; open for reading and writing, at its start); `path` names the
  // file in messages. Throws runtime::OutputFailure.
  MkvRecorder(int fd, std::string path);
  ~MkvRecorder() override;

  // Adds one picture. Throws runtime::OutputFailure.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Throws runtime::OutputFailure when the end of the file cannot be written.
  void Finish() override;

 private:
  std::unique_ptr<AvOutput> output;
  std::int64_t elapsedMicroseconds = 0;
};

}  // namespace platform::record
