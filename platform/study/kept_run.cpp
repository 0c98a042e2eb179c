// The kept pictures, and the one unseen run that fills them.
#include "platform/study/kept_run.h"

#include <algorithm>

#include "platform/composed_host.h"
#include "platform/headless.h"
#include "platform/quiet_console.h"
#include "runtime/program.h"

namespace platform::study {

KeptRun::KeptRun(std::int64_t sceneFrames)
    : capacity(sceneFrames + 1),
      pictures(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity) * kSlotBytes)),
      durations(std::make_unique<std::int64_t[]>(static_cast<std::size_t>(capacity))) {}

void KeptRun::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                   runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  if (frame < 0 || frame >= capacity) return;
  std::uint8_t* slot = pictures.get() + static_cast<std::size_t>(frame) * kSlotBytes;
  std::copy(framebuffer.begin(), framebuffer.end(), slot);
  std::copy(palette.begin(), palette.end(), slot + runtime::kFramebufferBytes);
  durations[static_cast<std::size_t>(frame)] = durationMicroseconds;
  count = std::max(count, frame + 1);
}

runtime::FramebufferView KeptRun::Framebuffer(std::int64_t frame) const {
  return runtime::FramebufferView(pictures.get() + static_cast<std::size_t>(frame) * kSlotBytes,
                                  runtime::kFramebufferBytes);
}

runtime::PaletteView KeptRun::Palette(std::int64_t frame) const {
  return runtime::PaletteView(
      pictures.get() + static_cast<std::size_t>(frame) * kSlotBytes + runtime::kFramebufferBytes,
      runtime::kPaletteBytes);
}

std::int64_t KeptRun::DurationMicroseconds(std::int64_t frame) const {
  return durations[static_cast<std::size_t>(frame)];
}

int ComputeRun(KeptRun& kept, runtime::Settings settings, const std::vector<ScriptedKey>& presses,
               void (*runIntro)(runtime::Pc&)) {
  Headless headless;
  KeyScript keys(headless, presses);
  QuietConsole console;
  ComposedHost host(keys, console);
  settings.paced = false;
  settings.sinks.push_back(&kept);
  return runtime::StartProgram(host, settings, runIntro);
}

}  // namespace platform::study
