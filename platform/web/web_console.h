// The console of a web page: no descriptors and nothing redirected, so the program takes both
// standard input and output for the console and draws its text on the picture; what it writes
// goes to the browser's console, and standard input is at its end at once.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace platform::web {

class WebConsole : public Console {
 public:
  bool StandardInputIsConsole() override { return true; }
  bool StandardOutputIsConsole() override { return true; }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  int ReadStandardInput() override { return -1; }
  // A page has no signals; leaving it simply ends everything.
  bool StopRequested() override { return false; }
};

}  // namespace platform::web
