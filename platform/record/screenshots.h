// The pictures asked for with --screenshot: each one saved as a PNG when the run shows it, in
// the VGA's own shape (320x200 with pixels marked 5 wide and 6 tall), enlarged to 1600x1200, or
// at 1600x1200 in the CRT look through the picture controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/record/output_directory.h"
#include "platform/record/png_writer.h"
#include "runtime/picture_sink.h"

namespace platform::record {

class Screenshots : public runtime::PictureSink {
 public:
  struct Request {
    std::int64_t frame = 0;  // 0 for the title card
    std::string path;
  };
  // Opens the directory of every file, once however many files go there, and tries each name
  // as the file will be made (it must exist, be writable and take the name) before anything is
  // shown. Empty, with `error` naming the path, when one cannot be used.
  static std::unique_ptr<Screenshots> Open(const std::vector<Request>& requests, PngShape shape,
                                           std::string& error,
                                           const picture::PictureControls& controls = {});

  // Saves the pictures asked for at this frame. Throws runtime::OutputFailure with the path
  // when one cannot be written.
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  // Throws runtime::OutputFailure for a picture the run ended before showing.
  void Finish() override;

 private:
  struct Pending {
    Request request;
    std::shared_ptr<OutputDirectory> directory;  // shared by the pictures of one directory
    std::string name;
    bool saved = false;  // or its failure reported
  };
  Screenshots(PngShape pngShape, const picture::PictureControls& pictureControls)
      : shape(pngShape), controls(pictureControls) {}

  std::vector<Pending> pending;
  PngShape shape;
  picture::PictureControls controls;  // for the CRT look's shape only
};

}  // namespace platform::record
