// Standard input and output of the process, the console flags, and the stop signals: the part
// of the stand-in PC that every backend shares.
#pragma once

#include <string_view>

#include "runtime/host.h"

namespace platform {

// A backend's base: the console half of the Host interface. Standard input or output counts
// as redirected when it is a regular file or a pipe; a terminal, /dev/null, other devices and
// sockets count as the console. Decided once, when the object is made.
class ConsoleHost : public runtime::Host {
 public:
  ConsoleHost();
  ~ConsoleHost() override;

  bool StopRequested() override;
  bool StandardInputIsConsole() override { return inputIsConsole; }
  bool StandardOutputIsConsole() override { return outputIsConsole; }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  int ReadStandardInput() override;

 private:
  bool inputIsConsole;
  bool outputIsConsole;
};

// True when the descriptor is a regular file or a pipe.
bool IsRedirected(int fd);

}  // namespace platform
