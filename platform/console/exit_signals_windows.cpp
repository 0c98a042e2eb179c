// The exit signals on Windows: there are none to catch. Ctrl+C, Ctrl+Break and the console's
// closing are ProcessConsole's stop requests, and a process that is ended from outside
// (TerminateProcess) runs no code of its own; SIGXFSZ has no counterpart.
#include "platform/console/exit_signals.h"

namespace platform::console {

void InstallExitSignalHandlers() {}

}  // namespace platform::console
