// The recorders write straight to the pending file's descriptor (the video muxers seek in it
// and read it back); the pending file gives it its name.
#include "platform/record/recording.h"

#include <cstring>
#include <string>

#include "platform/modules/backend_modules.h"
#include "platform/quoted_text.h"
#include "platform/record/gif_recorder.h"

namespace platform::record {

Recording::Recording(std::string name, std::unique_ptr<OutputDirectory> folder, PendingFile pending)
    : path(std::move(name)), directory(std::move(folder)), file(std::move(pending)) {}

Recording::~Recording() = default;

std::unique_ptr<Recording> Recording::Open(const std::string& path, RecordingFormat format,
                                           int runFramesPerSecond,
                                           const RecordingSettings& settings, std::string& error) {
  const auto [folder, name] = OutputDirectory::SplitPath(path);
  DirectoryFailure failure;
  auto directory = OutputDirectory::Open(folder, OutputDirectory::Creation::kMustExist, failure);
  if (!directory) {
    error = "cannot record " + Quoted(path) + ": " + std::strerror(failure.code);
    return nullptr;
  }
  // Like the checksum log, a recording replaces a regular file only.
  if (const std::string refusal = name.empty() ? "" : directory->Refusal(name); !refusal.empty()) {
    error = "cannot record " + Quoted(path) + ": " + refusal;
    return nullptr;
  }
  // MP4, WebM and Matroska need the FFmpeg module, loaded now (before a file is made) and only
  // then.
  const VideoModule* videos = nullptr;
  if (format != RecordingFormat::kGif) {
    std::string why;
    videos = modules::VideoModule(why);
    if (videos == nullptr) {
      error = "cannot record " + Quoted(path) + ": " + Escaped(why);
      return nullptr;
    }
  }
  int code = 0;
  std::optional<PendingFile> file = name.empty() ? std::nullopt : directory->Create(name, code);
  if (!file) {
    error = "cannot record " + Quoted(path) + ": " + std::strerror(name.empty() ? EISDIR : code);
    return nullptr;
  }
  std::unique_ptr<Recording> recording(new Recording(path, std::move(directory), std::move(*file)));
  recording->firstFrame = settings.firstFrame;
  recording->lastFrame = settings.lastFrame;
  const int fd = recording->file->Descriptor();
  const auto video = [&](VideoFormat videoFormat) {
    return videos->open(videoFormat, fd, path, runFramesPerSecond, settings);
  };
  try {
    switch (format) {
      case RecordingFormat::kGif:
        recording->recorder = std::make_unique<GifRecorder>(fd, path, settings);
        break;
      case RecordingFormat::kMp4:
        recording->recorder = video(VideoFormat::kMp4);
        break;
      case RecordingFormat::kWebm:
        recording->recorder = video(VideoFormat::kWebm);
        break;
      case RecordingFormat::kMkv:
        recording->recorder = video(VideoFormat::kMkv);
        break;
    }
  } catch (const runtime::OutputFailure& started) {
    error = started.what();
    return nullptr;
  }
  return recording;
}

void Recording::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                     runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  if (failed || frame < firstFrame || frame > lastFrame) return;
  taken = true;
  try {
    recorder->Take(frame, framebuffer, palette, durationMicroseconds);
  } catch (...) {
    failed = true;
    throw;
  }
}

void Recording::Finish() {
  if (failed || !file) return;
  failed = true;  // whatever happens now, Finish runs once
  if (!taken) {
    throw runtime::OutputFailure(
        "no recording '" + path + "': the run ended before " +
        (firstFrame == 0 ? std::string("the title card") : "frame " + std::to_string(firstFrame)));
  }
  recorder->Finish();
  recorder.reset();
  if (!file->Commit(Durability::kSynced)) {
    throw runtime::OutputFailure("cannot record " + Quoted(path) + ": " +
                                 std::strerror(file->Error()));
  }
  file.reset();
}

}  // namespace platform::record
