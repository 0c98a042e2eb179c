// fork/exec of the intro with its standard streams connected to files or pipes.
#include "tests/run_helpers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <chrono>
#include <csignal>
#include <thread>

namespace testing_support {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunResult RunIntroProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  char outName[] = "/tmp/intro-test-out-XXXXXX";
  char errName[] = "/tmp/intro-test-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (options.pipeInput && ::pipe(inPipe) != 0) return {};
  if (options.pipeOutput && ::pipe(outPipe) != 0) return {};
  RunResult result;
  const pid_t child = ::fork();
  if (child == 0) {
    int inFd = -1;
    if (options.pipeInput) {
      inFd = inPipe[0];
      ::close(inPipe[1]);
    } else {
      inFd = ::open(options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str(), O_RDONLY);
    }
    ::dup2(inFd, 0);
    if (options.pipeOutput) {
      ::dup2(outPipe[1], 1);
      ::close(outPipe[0]);
    } else if (options.discardOutput) {
      ::dup2(::open("/dev/null", O_WRONLY), 1);
    } else {
      ::dup2(outFd, 1);
    }
    ::dup2(errFd, 2);
    for (const std::string& entry : options.environment) {
      const auto equals = entry.find('=');
      const std::string name = entry.substr(0, equals), value = entry.substr(equals + 1);
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    std::string program = INTRO_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Feed and drain the pipes from threads, so neither side blocks the other.
  std::thread feeder, drainer;
  if (options.pipeInput) {
    ::close(inPipe[0]);
    feeder = std::thread([&] {
      std::size_t done = 0;
      while (done < options.pipedInput.size()) {
        const ssize_t n = ::write(inPipe[1], options.pipedInput.data() + done, options.pipedInput.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (!options.keepInputOpen) ::close(inPipe[1]);
    });
  }
  std::thread signaller;
  if (options.signal != 0) {
    signaller = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.signalAfterMilliseconds));
      ::kill(child, options.signal);
    });
  }
  if (options.pipeOutput) {
    ::close(outPipe[1]);
    drainer = std::thread([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(outPipe[0], buffer, sizeof buffer)) > 0) result.standardOutput.append(buffer, static_cast<std::size_t>(n));
      ::close(outPipe[0]);
    });
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (signaller.joinable()) signaller.join();
  if (feeder.joinable()) feeder.join();
  if (options.pipeInput && options.keepInputOpen) ::close(inPipe[1]);
  if (drainer.joinable()) drainer.join();
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  ::close(outFd);
  ::close(errFd);
  if (!options.pipeOutput) result.standardOutput = ReadFile(outName);
  result.standardError = ReadFile(errName);
  std::remove(outName);
  std::remove(errName);
  return result;
}

}  // namespace testing_support
