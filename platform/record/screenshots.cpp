// Screenshots are few and taken once each: written straight from the picture the PC hands over.
#include "platform/record/screenshots.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::record {

std::unique_ptr<Screenshots> Screenshots::Open(const std::vector<Request>& requests, PngShape shape,
                                               std::string& error) {
  std::unique_ptr<Screenshots> screenshots(new Screenshots(shape));
  for (const Request& request : requests) {
    const auto [folder, name] = OutputDirectory::SplitPath(request.path);
    DirectoryFailure failure;
    auto directory = OutputDirectory::Open(folder, OutputDirectory::Creation::kMustExist, failure);
    int code = directory ? directory->CheckWritable() : failure.code;
    if (code == 0 && name.empty()) code = EISDIR;
    // Refused now, before anything is shown, rather than when its moment comes.
    const std::string refusal = code != 0 ? std::strerror(code) : directory->Refusal(name);
    if (!refusal.empty()) {
      error = "cannot write screenshot '" + request.path + "': " + refusal;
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
        WritePng(*screenshot.directory, screenshot.name, framebuffer, palette, shape);
    if (!reason.empty()) {
      throw runtime::OutputFailure("cannot write screenshot '" + screenshot.request.path +
                                   "': " + reason);
    }
    screenshot.saved = true;
  }
}

void Screenshots::Finish() {
  for (const Pending& screenshot : pending) {
    if (screenshot.saved) continue;
    const std::int64_t frame = screenshot.request.frame;
    const std::string moment = frame == 0 ? "the title card" : "frame " + std::to_string(frame);
    throw runtime::OutputFailure("no screenshot '" + screenshot.request.path +
                                 "': the run ended before " + moment);
  }
}

}  // namespace platform::record
