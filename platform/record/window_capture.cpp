// Captures from the window. A screenshot is written whole at the key press; a GIF keeps each
// picture until the next one arrives, when its time on the screen is known. The number of a
// file is taken at the end, when it is complete, by a rename that never replaces.
#include "platform/record/window_capture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/quoted_text.h"
#include "platform/record/gif_recorder.h"
#include "platform/record/png_writer.h"

namespace platform::record {
namespace {

constexpr int kLastNumber = 9999;

}  // namespace

std::unique_ptr<WindowCapture> WindowCapture::Open(const std::string& path, std::string& error,
                                                   PngShape shape, const RecordingSettings& gif,
                                                   const picture::PictureControls& controls) {
  DirectoryFailure failure;
  auto directory = OutputDirectory::Open(path, OutputDirectory::Creation::kMustExist, failure);
  if (!directory) {
    error = "cannot use capture directory " + Quoted(path) + ": " + std::strerror(failure.code);
    return nullptr;
  }
  std::unique_ptr<WindowCapture> capture(new WindowCapture(std::move(directory), shape, gif));
  capture->controls = controls;
  return capture;
}

WindowCapture::WindowCapture(std::unique_ptr<OutputDirectory> folder, PngShape shape,
                             const RecordingSettings& gifShape)
    : directory(std::move(folder)), screenshotShape(shape), gifSettings(gifShape) {}

WindowCapture::~WindowCapture() = default;

std::string WindowCapture::NumberedName(int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "vgaintro-%04d.%s", number, extension);
  return name;
}

void WindowCapture::Report(const std::string& message) {
  const std::string line = "vgaintro: " + message + "\n";
  if (::write(2, line.data(), static_cast<unsigned>(line.size())) < 0) return;
}

void WindowCapture::Lose(const std::string& message) {
  lost = true;
  Report(message);
}

void WindowCapture::Save(PendingFile& file, const char* extension) {
  for (int number = 1; number <= kLastNumber; ++number) {
    if (directory->Exists(NumberedName(number, "png")) ||
        directory->Exists(NumberedName(number, "gif")))
      continue;
    const std::string name = NumberedName(number, extension);
    const int code = file.CommitNew(name);
    if (code == 0) {
      Report("saved " + Escaped(directory->Path() == "." ? name : directory->Path() + "/" + name));
      return;
    }
    if (code != EEXIST) {
      Lose("cannot save " + Quoted(directory->Path() + "/" + name) + ": " + std::strerror(code));
      return;
    }
  }
  Lose("cannot save in " + Quoted(directory->Path()) +
       ": vgaintro-0001 to vgaintro-9999 are all taken");
}

void WindowCapture::Shown(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
                          runtime::PaletteView palette, std::int64_t now) {
  // A picture of its own begins at the title pause and at each key poll; the others show it again.
  if (progress.moment != runtime::Moment::kTitlePause &&
      progress.moment != runtime::Moment::kKeyPoll)
    return;
  if (gif) HoldToGif(now);
  shownFrame = progress.moment == runtime::Moment::kTitlePause ? 0 : progress.framesPolled;
  std::copy(framebuffer.begin(), framebuffer.end(), shownPixels.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  haveShown = true;
  if (gif) {
    heldFrame = shownFrame;
    heldPixels = shownPixels;
    heldPalette = shownPalette;
    heldSince = now;
  }
}

// Hands the held picture to the GIF with the time it stayed; a failure ends the GIF.
void WindowCapture::HoldToGif(std::int64_t now) {
  try {
    gif->Take(heldFrame, heldPixels, heldPalette, now - heldSince);
  } catch (const runtime::OutputFailure& failure) {
    Lose(failure.what());
    gif.reset();
    gifFile.reset();
  }
}

void WindowCapture::Screenshot() {
  if (!haveShown) return;
  int code = 0;
  std::optional<PendingFile> file = directory->Create("vgaintro-screenshot.png", code);
  const std::string reason =
      file ? EncodePng(*file, shownPixels, shownPalette, screenshotShape, controls)
           : std::strerror(code);
  if (!reason.empty()) {
    Lose("cannot save a screenshot in " + Quoted(directory->Path()) + ": " + reason);
    return;
  }
  Save(*file, "png");
}

void WindowCapture::ToggleGif(std::int64_t now) {
  if (gif) {
    Stop(now);
    return;
  }
  if (!haveShown) return;
  int code = 0;
  gifFile = directory->Create("vgaintro-recording.gif", code);
  if (!gifFile) {
    Lose("cannot record a GIF in " + Quoted(directory->Path()) + ": " + std::strerror(code));
    return;
  }
  try {
    gif = std::make_unique<GifRecorder>(gifFile->Descriptor(),
                                        directory->Path() + "/vgaintro-recording.gif", gifSettings);
  } catch (const runtime::OutputFailure& failure) {
    Lose(failure.what());
    gifFile.reset();
    return;
  }
  heldFrame = shownFrame;
  heldPixels = shownPixels;
  heldPalette = shownPalette;
  heldSince = now;
  Report("recording a GIF; Ctrl+F7 again stops it");
}

void WindowCapture::Stop(std::int64_t now) {
  if (!gif) return;
  HoldToGif(now);
  if (!gif) return;
  try {
    gif->Finish();
  } catch (const runtime::OutputFailure& failure) {
    Lose(failure.what());
    gif.reset();
    gifFile.reset();
    return;
  }
  gif.reset();
  Save(*gifFile, "gif");
  gifFile.reset();
}

}  // namespace platform::record
