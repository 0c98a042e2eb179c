// The console of a run that no one sees: standard input and output count as the console, as
// when a person watches from a terminal (so the note and the scroller are drawn), and nothing
// is read or written. Study mode's kept run and the tests' runs use it.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace platform {

class QuietConsole : public Console {
 public:
  bool StandardInputIsConsole() override { return true; }
  bool StandardOutputIsConsole() override { return true; }
  void WriteStandardOutput(std::string_view) override {}
  void WriteStandardError(std::string_view) override {}
  int ReadStandardInput() override { return -1; }
  bool StopRequested() override { return false; }
};

}  // namespace platform
