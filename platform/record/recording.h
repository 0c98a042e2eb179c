// --record=FILE: the recorder for the file's format, writing into a temporary file of the
// file's directory that takes the final name only once the recording is complete, and keeping
// only the pictures of the excerpt asked for. A recording that fails leaves nothing under the
// final name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/record/output_directory.h"
#include "platform/record/recording_settings.h"
#include "runtime/picture_sink.h"

namespace platform::record {

enum class RecordingFormat { kGif, kMp4, kWebm, kMkv };

class Recording : public runtime::PictureSink {
 public:
  // Starts the recording before anything is shown; `runFramesPerSecond` is the run's rate, the
  // video's by default. Empty, with `error` saying why and naming the path, when the file
  // cannot be started.
  static std::unique_ptr<Recording> Open(const std::string& path, RecordingFormat format,
                                         int runFramesPerSecond, const RecordingSettings& settings,
                                         std::string& error);
  ~Recording() override;

  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Completes the file and gives it its name; nothing after a failed Take, nor when the run
  // ended before the excerpt began. Throws runtime::OutputFailure.
  void Finish() override;

  const std::string& Path() const { return path; }

 private:
  Recording(std::string path, std::unique_ptr<OutputDirectory> directory, PendingFile file);

  std::string path;
  std::unique_ptr<OutputDirectory> directory;
  std::optional<PendingFile> file;
  std::unique_ptr<runtime::PictureSink> recorder;
  std::int64_t firstFrame = 0;
  std::int64_t lastFrame = 0;
  bool taken = false;  // a picture of the excerpt reached the recorder
  bool failed = false;
};

}  // namespace platform::record
