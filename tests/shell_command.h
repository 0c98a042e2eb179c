// Shell commands for tests of the installed files: the install itself, the validators, bash.
#pragma once

#include <string>

namespace testing_support {

struct CommandResult {
  int status = -1;     // exit status, or -1 when the command did not exit normally
  std::string output;  // standard output, then standard error when `withErrors`
};

// Runs `command` with /bin/sh; standard input is /dev/null.
CommandResult RunShell(const std::string& command, bool withErrors = true);

// True when the shell finds the program on the path.
bool HaveProgram(const std::string& name);

// The text in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace testing_support
