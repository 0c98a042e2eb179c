// The process's own console: descriptors 0, 1 and 2, the console flags, the stop requests and
// the command line. One declaration for every system; the build compiles posix_console.cpp or
// windows_console.cpp behind it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform::console {

// Standard input or output counts as redirected when it is a regular file or a pipe; a
// terminal, /dev/null, other devices and sockets count as the console. Decided once, when the
// object is made, which also installs the handlers of the stop requests (SIGINT, SIGTERM and
// SIGHUP, but for a signal the caller ignored, and puts back, when it goes, the actions they
// replaced; on Windows Ctrl+C, Ctrl+Break and the console's closing).
class ProcessConsole : public Console {
 public:
  ProcessConsole();
  // Standard input and output taken as the console whatever they are, for runs whose text
  // belongs on the picture (--verify, the benchmarks).
  struct AsTerminal {};
  explicit ProcessConsole(AsTerminal);
  ~ProcessConsole() override;
  ProcessConsole(const ProcessConsole&) = delete;
  ProcessConsole& operator=(const ProcessConsole&) = delete;

  bool StopRequested() override;
  // A failed write of redirected text (a reader gone, a full disk) throws OutputFailure; the
  // run then ends with status 2. After a stop request the text is dropped.
  bool StandardInputIsConsole() override { return inputIsConsole; }
  bool StandardOutputIsConsole() override { return outputIsConsole; }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  int ReadStandardInput() override;

 private:
  bool inputIsConsole = true;
  bool outputIsConsole = true;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened
// later takes one of their numbers (a log that would receive the text, an input that would be
// the log). Called first thing in main, before anything is opened.
void OpenClosedStandardDescriptors();

// True when the descriptor is a regular file or a pipe.
bool IsRedirected(int fd);

// The program's arguments, without its own name, in UTF-8: argv as it is on POSIX, the wide
// command line converted on Windows (whose narrow argv has lost what the code page lacks).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace platform::console
