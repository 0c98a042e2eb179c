// Runs the built intro program as a child process, for tests of the whole program.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string standardOutput;
  std::string standardError;
};

struct RunOptions {
  // Standard input: this file, or /dev/null when empty, or a pipe carrying pipedInput.
  std::string inputFile;
  bool pipeInput = false;
  std::string pipedInput;
  // Keep the input pipe open (no end of input) until the program has exited.
  bool keepInputOpen = false;
  // Send this signal to the program after the delay (0: none).
  int signal = 0;
  int signalAfterMilliseconds = 0;
  // Standard output into a pipe rather than a regular file, or to /dev/null (the console, so
  // text is drawn on the picture).
  bool pipeOutput = false;
  bool discardOutput = false;
  // NAME=VALUE entries added to the environment (an empty VALUE removes NAME).
  std::vector<std::string> environment;
};

// Runs INTRO_BINARY with the arguments.
RunResult RunIntroProgram(const std::vector<std::string>& arguments, const RunOptions& options = {});

}  // namespace testing_support
