// --loop outside study mode: run after run of the intro on one display, each a fresh run from
// the same start state (a new PC, its random numbers restarted), so every pass shows the same
// pictures. The display enters its graphics mode once and is put back once, so nothing
// flickers between passes. A key, a close or a stop ends it as it ends a single run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "runtime/pc.h"

namespace platform::study {

struct PassSettings {
  // The first pass's settings (its sinks: every output asked for), and the later passes' (their
  // sinks: the outputs that take every pass, the checksum log).
  runtime::Settings first;
  runtime::Settings later;
  // The frames of a run that no key ended; a pass that ends before is the last.
  std::int64_t sceneFrames = 0;
};

// Runs passes on `display` (which may be a KeyScript: its keys are pressed in the first pass)
// and `console` until one ends early (a key, an error, a failed output) or the user stops.
// Returns the last pass's exit status.
int PlayPasses(Display& display, Console& console, const PassSettings& settings,
               void (*runIntro)(runtime::Pc&));

}  // namespace platform::study
