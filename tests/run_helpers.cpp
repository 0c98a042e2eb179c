// fork/exec of the intro with its output captured through temporary files.
#include "tests/run_helpers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunResult RunIntroProgram(const std::vector<std::string>& arguments, const std::string& inputFile) {
  char outName[] = "/tmp/intro-test-out-XXXXXX";
  char errName[] = "/tmp/intro-test-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);
  RunResult result;
  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv;
    std::string program = INTRO_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  ::close(outFd);
  ::close(errFd);
  result.standardOutput = ReadFile(outName);
  result.standardError = ReadFile(errName);
  std::remove(outName);
  std::remove(errName);
  return result;
}

}  // namespace testing_support
