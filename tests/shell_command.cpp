// popen of /bin/sh, reading the whole output.
#include "tests/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

CommandResult RunShell(const std::string& command, bool withErrors) {
  const std::string line = "{ " + command + "; } </dev/null" + (withErrors ? " 2>&1" : "");
  CommandResult result;
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool HaveProgram(const std::string& name) {
  return RunShell("command -v " + ShellQuoted(name) + " >/dev/null").status == 0;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace testing_support
