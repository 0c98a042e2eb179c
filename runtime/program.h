// Start-up and the end of the program: StartProgram runs the intro on a fresh PC; a normal end
// and a run-time error both come back here, where the report is written and the exit steps
// put the display back.
#pragma once

#include "runtime/pc.h"

namespace runtime {

// Runs `runIntro` on a PC of the host with every variable zero and the floating-point mode
// set. Every end comes back here, where the display is put back and each picture sink is
// finished once. Returns the exit status: 0 for a normal end, 1 after a run-time error, 2 when
// an output failed.
int StartProgram(Host& host, const Settings& settings, void (*runIntro)(Pc&));

// Ends the program normally; never returns. Called by the intro after its frame loop.
[[noreturn]] void EndProgram(Pc& pc);

}  // namespace runtime
