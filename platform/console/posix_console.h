// The process's own console: descriptors 0, 1 and 2, the console flags, and the stop signals.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace platform::console {

// Standard input or output counts as redirected when it is a regular file or a pipe; a
// terminal, /dev/null, other devices and sockets count as the console. Decided once, when the
// object is made, which also installs the SIGINT, SIGTERM and SIGHUP handlers (but for a signal
// the caller ignored) and puts back, when it goes, the actions they replaced.
class PosixConsole : public Console {
 public:
  PosixConsole();
  // Standard input and output taken as the console whatever they are, for runs whose text
  // belongs on the picture (--verify, the benchmarks).
  struct AsTerminal {};
  explicit PosixConsole(AsTerminal);
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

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

}  // namespace platform::console
