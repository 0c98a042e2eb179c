// What the window's capture keys make: Ctrl+F5 saves the picture on the screen as a PNG (4:3,
// 1600x1200, unless 320x200 is asked for), Ctrl+F7 starts and stops a GIF of what the window
// shows, in real time at the recording's rate, size and loop. Files go to one directory
// (--capture-dir) as vgaintro-0001.png, vgaintro-0002.gif, ...: the first number that neither a PNG
// nor a GIF has, never replacing a file; each appears only once complete, and its path is printed
// on standard error. --screenshot-filter=crt makes the screenshots the CRT look at 1600x1200.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/capture_hooks.h"
#include "platform/picture/picture_controls.h"
#include "platform/record/output_directory.h"
#include "platform/record/png_writer.h"
#include "platform/record/recording_settings.h"
#include "runtime/host.h"

namespace platform::record {

class GifRecorder;

class WindowCapture : public CaptureHooks {
 public:
  // Opens the directory, which must exist. Empty, with `error` naming it, when it cannot be
  // used; called before anything is shown. Screenshots have `shape` (the CRT look's through
  // `controls`); GIFs follow `gif`.
  static std::unique_ptr<WindowCapture> Open(const std::string& directory, std::string& error,
                                             PngShape shape = PngShape::kEnlarged,
                                             const RecordingSettings& gif = {},
                                             const picture::PictureControls& controls = {});
  ~WindowCapture() override;

  // Called by the window at every picture it shows, with the time in microseconds. Keeps the
  // picture for Screenshot and feeds a running GIF; allocates nothing.
  void Shown(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
             runtime::PaletteView palette, std::int64_t now) override;
  // Ctrl+F5: the picture last shown as vgaintro-NNNN.png.
  void Screenshot() override;
  // Ctrl+F7: starts a GIF with the picture on the screen, or ends the running one and saves it.
  void ToggleGif(std::int64_t now) override;
  // The end of the run: a running GIF is saved.
  void Stop(std::int64_t now) override;

  // Whether a capture that was asked for could not be saved. The run goes on (the reason was
  // printed when it happened) but ends with the status of lost output.
  bool LostOutput() const { return lost; }

  // The name of capture number n with its extension: "vgaintro-0001.png".
  static std::string NumberedName(int number, const char* extension);

 private:
  WindowCapture(std::unique_ptr<OutputDirectory> directory, PngShape shape,
                const RecordingSettings& gifShape);
  // Gives the complete file the first free number; prints its path, or why it failed.
  void Save(PendingFile& file, const char* extension);
  void Report(const std::string& message);
  // Reports a capture that could not be saved and remembers it.
  void Lose(const std::string& message);
  void HoldToGif(std::int64_t now);

  std::unique_ptr<OutputDirectory> directory;
  PngShape screenshotShape;
  picture::PictureControls controls;  // for the CRT look's shape only
  RecordingSettings gifSettings;
  bool lost = false;
  bool haveShown = false;
  std::int64_t shownFrame = 0;
  std::array<std::uint8_t, runtime::kFramebufferBytes> shownPixels{};
  std::array<std::uint8_t, runtime::kPaletteBytes> shownPalette{};
  // A running GIF: its file, its recorder, and the picture waiting for its duration.
  std::optional<PendingFile> gifFile;
  std::unique_ptr<GifRecorder> gif;
  std::int64_t heldSince = 0;
  std::int64_t heldFrame = 0;
  std::array<std::uint8_t, runtime::kFramebufferBytes> heldPixels{};
  std::array<std::uint8_t, runtime::kPaletteBytes> heldPalette{};
};

}  // namespace platform::record
