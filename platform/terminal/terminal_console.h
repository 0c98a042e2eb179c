// The console of a run in the terminal: the process's own console, except that what goes to
// standard error on the same terminal while the picture is up is held back and written once
// the picture is gone, so that a report is not drawn over and stays in the user's screen.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/terminal/terminal_display.h"

namespace platform::terminal {

class TerminalConsole : public Console {
 public:
  // Neither is owned; both outlive the console.
  TerminalConsole(Console& process, const TerminalDisplay& terminal);
  ~TerminalConsole() override;  // writes what is still held
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  bool StandardInputIsConsole() override { return console.StandardInputIsConsole(); }
  bool StandardOutputIsConsole() override { return console.StandardOutputIsConsole(); }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  int ReadStandardInput() override { return console.ReadStandardInput(); }
  bool StopRequested() override { return console.StopRequested(); }

 private:
  void ReleaseHeld();

  Console& console;
  const TerminalDisplay& display;
  bool errorsShareTerminal;
  std::string held;
};

}  // namespace platform::terminal
