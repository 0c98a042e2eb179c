// A whole run kept for study mode: every picture and palette of the run in one buffer made
// once (265 x 64,768 bytes, about 17 MB), with the time each stays on the screen, so that any
// frame can be shown again at once, whatever the way taken to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/key_script.h"
#include "runtime/pc.h"
#include "runtime/picture_sink.h"

namespace platform::study {

class KeptRun : public runtime::PictureSink {
 public:
  // Room for the title card and `sceneFrames` frames, made here and never again.
  explicit KeptRun(std::int64_t sceneFrames);

  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds) override;
  void Finish() override {}

  // The pictures kept: the title card and the frames up to the one the run ended after.
  std::int64_t Count() const { return count; }
  // The last frame kept (0 when only the title card was).
  std::int64_t LastFrame() const { return count - 1; }
  runtime::FramebufferView Framebuffer(std::int64_t frame) const;
  runtime::PaletteView Palette(std::int64_t frame) const;
  // How long the picture stayed on the screen in the run (the title card: its pause).
  std::int64_t DurationMicroseconds(std::int64_t frame) const;

 private:
  static constexpr std::size_t kSlotBytes = runtime::kFramebufferBytes + runtime::kPaletteBytes;

  std::int64_t capacity;
  std::int64_t count = 0;
  std::unique_ptr<std::uint8_t[]> pictures;  // per picture: the framebuffer, then the palette
  std::unique_ptr<std::int64_t[]> durations;
};

// Computes the run once, unseen and unpaced, on a headless PC whose console is the terminal (so
// the text is drawn on the picture) and whose keys are only `presses`; every picture goes to
// `kept` and to the sinks of `settings` (the outputs the command line asked for). Returns the
// exit status of the run.
int ComputeRun(KeptRun& kept, runtime::Settings settings, const std::vector<ScriptedKey>& presses,
               void (*runIntro)(runtime::Pc&));

}  // namespace platform::study
