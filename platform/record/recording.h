// --record=FILE: the recorder for the file's format, writing into a temporary file of the
// file's directory that takes the final name only once the recording is complete. A recording
// that fails leaves nothing under the final name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/record/output_directory.h"
#include "runtime/picture_sink.h"

namespace platform::record {

enum class RecordingFormat { kGif, kMp4, kMkv };

class Recording : public runtime::PictureSink {
 public:
  // Starts the recording before anything is shown. Empty, with `error` saying why and naming
  // the path, when the file cannot be started.
  static std::unique_ptr<Recording> Open(const std::string& path, RecordingFormat format,
                                         int framesPerSecond, std::string& error);
  ~Recording() override;

  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Completes the file and gives it its name; nothing after a failed Take. Throws
  // runtime::OutputFailure.
  void Finish() override;

  const std::string& Path() const { return path; }

 private:
  Recording(std::string path, std::unique_ptr<OutputDirectory> directory, PendingFile file);

  std::string path;
  std::unique_ptr<OutputDirectory> directory;
  std::optional<PendingFile> file;
  std::unique_ptr<runtime::PictureSink> recorder;
  bool failed = false;
};

}  // namespace platform::record
