#include "platform/terminal/terminal_console.h"

#include <unistd.h>

namespace platform::terminal {

TerminalConsole::TerminalConsole(Console& process, const TerminalDisplay& terminal)
    : console(process), display(terminal), errorsShareTerminal(::isatty(2) == 1) {}

TerminalConsole::~TerminalConsole() { ReleaseHeld(); }

void TerminalConsole::WriteStandardOutput(std::string_view bytes) {
  ReleaseHeld();
  console.WriteStandardOutput(bytes);
}

void TerminalConsole::WriteStandardError(std::string_view bytes) {
  if (errorsShareTerminal && display.InGraphicsMode()) {
    held.append(bytes);
    return;
  }
  ReleaseHeld();
  console.WriteStandardError(bytes);
}

void TerminalConsole::ReleaseHeld() {
  if (held.empty() || display.InGraphicsMode()) return;
  console.WriteStandardError(held);
  held.clear();
}

}  // namespace platform::terminal
