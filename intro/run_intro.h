// The intro's main sequence: the title card, then the frame loop of the scene until a key is
// waiting or 264 frames have been shown.
#pragma once

#include "intro/intro_state.h"
#include "runtime/pc.h"

namespace intro {

// Runs the whole intro on a fresh state and ends the program. Entered once by StartProgram.
[[noreturn]] void RunIntro(runtime::Pc& pc);
// The same on a state the caller holds, so a test can look at the variables afterwards.
// Ends the program (throws ProgramEnd) like RunIntro.
[[noreturn]] void RunIntro(runtime::Pc& pc, IntroState& state);

}  // namespace intro
