// Runs the built intro program as a child process, for tests of the whole program.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;          // exit status, or -1 when the program did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs INTRO_BINARY with the arguments; standard input from `inputFile` (empty: /dev/null).
RunResult RunIntroProgram(const std::vector<std::string>& arguments, const std::string& inputFile = "");

}  // namespace testing_support
