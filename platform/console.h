// A console: standard input and output of the process and the requests to stop from outside
// (signals). ComposedHost joins one with a Display into the Host the runtime sees. A terminal
// display may read its keys from the same standard input; a web page has no descriptors and
// gives a console of its own.
#pragma once

#include <string_view>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;

  // Whether standard input and output are the console; decided once, when the console is made.
  virtual bool StandardInputIsConsole() = 0;
  virtual bool StandardOutputIsConsole() = 0;
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  virtual void WriteStandardError(std::string_view bytes) = 0;
  // One byte of standard input; -1 at its end (or when a stop interrupted the read).
  virtual int ReadStandardInput() = 0;
  // True once a stop was requested from outside (SIGINT, SIGTERM, SIGHUP).
  virtual bool StopRequested() = 0;
};

}  // namespace platform
