// Screenshots are few and taken once each: written straight from the picture the PC hands over.
#include "platform/record/screenshots.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/quoted_text.h"

namespace platform::record {

std::unique_ptr<Screenshots> Screenshots::Open(const std::vector<Request>& requests, PngShape shape,
                                               std::string& error,
                                               const picture::PictureControls& controls) {
  std::unique_ptr<Screenshots> screenshots(new Screenshots(shape, controls));
  for (const Request& request : requests) {
    const auto [folder, name] = OutputDirectory::SplitPath(request.path);
    DirectoryFailure failure;
    std::shared_ptr<OutputDirectory> directory =
        OutputDirectory::Open(folder, OutputDirectory::Creation::kMustExist, failure);
    // One descriptor per directory however many pictures go there.
    if (directory) {
      for (const Pending& earlier : screenshots->pending) {
        if (earlier.directory->Identity() == directory->Identity()) directory = earlier.directory;
      }
    }
    // Refused now, before anything is shown, rather than when its moment comes: the name is
    // tried as the file will be made, a temporary made and removed again.
    std::string refusal = directory ? directory->Refusal(name) : std::strerror(failure.code);
    if (refusal.empty()) {
      PendingFile trial;
      const int code = name.empty() ? EISDIR : directory->Start(trial, name);
      if (code != 0) refusal = std::strerror(code);
    }
    if (!refusal.empty()) {
      error = "cannot write screenshot " + Quoted(request.path) + ": " + refusal;
      return nullptr;
    }
    screenshots->pending.push_back(Pending{request, std::move(directory), name, false});
  }
  return screenshots;
}

void Screenshots::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t) {
  for (Pending& screenshot : pending) {
    if (screenshot.request.frame != frame || screenshot.saved) continue;
    const std::string reason =
        WritePng(*screenshot.directory, screenshot.name, framebuffer, palette, shape, controls);
    if (!reason.empty()) {
      screenshot.saved = true;  // reported now, not again by Finish
      throw runtime::OutputFailure("cannot write screenshot " + Quoted(screenshot.request.path) +
                                   ": " + reason);
    }
    screenshot.saved = true;
  }
}

void Screenshots::Finish() {
  for (const Pending& screenshot : pending) {
    if (screenshot.saved) continue;
    const std::int64_t frame = screenshot.request.frame;
    const std::string moment = frame == 0 ? "the title card" : "frame " + std::to_string(frame);
    throw runtime::OutputFailure("no screenshot " + Quoted(screenshot.request.path) +
                                 ": the run ended before " + moment);
  }
}

}  // namespace platform::record
