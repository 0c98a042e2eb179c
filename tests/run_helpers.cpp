// fork/exec of the intro with its standard streams connected to files or pipes.
#include "tests/run_helpers.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/program_command.h"

namespace testing_support {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr int kNoSmallDisk = 125;

bool WriteTextFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// In the child: a mount namespace of its own (as root, or as root of a new user namespace)
// with the tmpfs on options.smallDisk, seeded with copies of smallDiskSeed's files.
bool MountSmallDisk(const RunOptions& options) {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const unsigned uid = ::getuid(), gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteTextFile("/proc/self/setgroups", "deny");
    if (!WriteTextFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteTextFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string size = "size=" + std::to_string(options.smallDiskKilobytes) + "k";
  if (::mount("tmpfs", options.smallDisk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
    return false;
  std::error_code error;
  if (!options.smallDiskSeed.empty()) {
    std::filesystem::copy(options.smallDiskSeed, options.smallDisk,
                          std::filesystem::copy_options::recursive, error);
  }
  return !error;
}

// The child's part: standard streams, environment, then the program itself.
[[noreturn]] void StartProgram(const std::vector<std::string>& arguments, const RunOptions& options,
                               int outFd, int errFd, const int inPipe[2], const int outPipe[2]) {
  int inFd = -1;
  if (options.pipeInput) {
    inFd = inPipe[0];
    ::close(inPipe[1]);
  } else {
    inFd = ::open(options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str(), O_RDONLY);
  }
  ::dup2(inFd, 0);
  if (outPipe[1] >= 0) {
    ::dup2(outPipe[1], 1);
    ::close(outPipe[0]);
  } else if (options.discardOutput) {
    ::dup2(::open("/dev/null", O_WRONLY), 1);
  } else if (!options.outputFile.empty()) {
    ::dup2(::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
  } else {
    ::dup2(outFd, 1);
  }
  ::dup2(errFd, 2);
  for (const int fd : options.closedDescriptors) ::close(fd);
  for (const std::string& entry : options.environment) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      ::unsetenv(entry.c_str());
    } else {
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  const struct rlimit noCore { 0, 0 };
  ::setrlimit(RLIMIT_CORE, &noCore);  // a program killed by SIGQUIT leaves no core behind
  for (const auto& [resource, value] : options.limits) {
    const struct rlimit limit { value, value };
    ::setrlimit(static_cast<__rlimit_resource>(resource), &limit);
  }
  for (const int signal : options.ignoredSignals) std::signal(signal, SIG_IGN);
  // A user id of the child's own, taken from its process id: RLIMIT_NPROC counts every process
  // of a user, so a shared one (nobody) would count the other tests running beside it, and
  // execve fails once the count is past the limit.
  const auto unprivilegedId = static_cast<uid_t>(1'000'000 + ::getpid());
  if (options.unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 ||
                               ::setuid(unprivilegedId) != 0))
    ::_exit(126);
  ::_exit(ExecProgram(arguments));
}

// Bytes written to standard output so far: those waiting in its pipe, or the file's size.
bool OutputWritten(int pipeReadEnd, const char* outName) {
  if (pipeReadEnd >= 0) {
    int waiting = 0;
    return ::ioctl(pipeReadEnd, FIONREAD, &waiting) == 0 && waiting > 0;
  }
  std::error_code error;
  return std::filesystem::file_size(outName, error) > 0 && !error;
}

}  // namespace

std::function<bool()> PendingFileHasLines(const std::string& path, std::size_t lines) {
  return [path, lines] {
    const std::filesystem::path target(path);
    // A pending file is ".<name>.<random>.tmp" in the same directory.
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0 || !name.ends_with(".tmp")) continue;
      const std::string text = ReadFile(entry.path().string());
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
        return true;
    }
    return false;
  };
}

RunResult RunIntroProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  char outName[] = "/tmp/vgaintro-test-out-XXXXXX";
  char errName[] = "/tmp/vgaintro-test-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (options.pipeInput && ::pipe(inPipe) != 0) return {};
  if (options.pipeOutput && ::pipe(outPipe) != 0) return {};
  if (options.stalledOutputPipeBytes > 0 || options.brokenOutputPipe) {
    if (::pipe(outPipe) != 0) return {};
    if (options.stalledOutputPipeBytes > 0)
      ::fcntl(outPipe[0], F_SETPIPE_SZ, options.stalledOutputPipeBytes);
    if (options.brokenOutputPipe) {
      ::close(outPipe[0]);
      outPipe[0] = -1;
    }
  }
  RunResult result;
  const pid_t child = ::fork();
  if (child == 0) {
    if (options.smallDisk.empty()) StartProgram(arguments, options, outFd, errFd, inPipe, outPipe);
    if (!MountSmallDisk(options)) {
      const std::string message =
          std::string("cannot mount a small disk: ") + std::strerror(errno) + "\n";
      if (::write(errFd, message.data(), message.size()) < 0) ::_exit(kNoSmallDisk);
      ::_exit(kNoSmallDisk);
    }
    const pid_t program = ::fork();
    if (program == 0) StartProgram(arguments, options, outFd, errFd, inPipe, outPipe);
    for (const int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) {
      if (fd >= 0) ::close(fd);  // only the program holds the pipes, so their ends are seen
    }
    int status = 0;
    ::waitpid(program, &status, 0);
    std::error_code error;
    std::filesystem::copy(
        options.smallDisk, options.smallDisk + ".after",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (WIFSIGNALED(status)) ::_exit(128 + WTERMSIG(status));
    ::_exit(WEXITSTATUS(status));
  }
  // Feed and drain the pipes from threads, so neither side blocks the other.
  std::thread feeder, drainer;
  if (options.pipeInput) {
    ::close(inPipe[0]);
    feeder = std::thread([&] {
      std::size_t done = 0;
      while (done < options.pipedInput.size()) {
        const ssize_t n =
            ::write(inPipe[1], options.pipedInput.data() + done, options.pipedInput.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (!options.keepInputOpen) ::close(inPipe[1]);
    });
  }
  std::atomic<bool> ended = false;
  std::thread watchdog;
  if (options.timeoutMilliseconds > 0) {
    watchdog = std::thread([&] {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMilliseconds);
      while (!ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ended) {
        result.timedOut = true;
        ::kill(child, SIGKILL);
      }
    });
  }
  std::thread signaller;
  if (options.signal != 0) {
    const int outputReadEnd = options.stalledOutputPipeBytes > 0 ? outPipe[0] : -1;
    signaller = std::thread([&, outputReadEnd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.signalAfterMilliseconds));
      const auto limit = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(kSignalReadinessLimitMilliseconds);
      const auto ready = [&] {
        if (options.signalWhen && !options.signalWhen()) return false;
        return !options.signalOnceOutputWritten || OutputWritten(outputReadEnd, outName);
      };
      while (!ended && !ready() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (!ended) ::kill(child, options.signal);
    });
  }
  if (options.pipeOutput) {
    ::close(outPipe[1]);
    drainer = std::thread([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(outPipe[0], buffer, sizeof buffer)) > 0)
        result.standardOutput.append(buffer, static_cast<std::size_t>(n));
      ::close(outPipe[0]);
    });
  }
  if (outPipe[1] >= 0 && !options.pipeOutput) ::close(outPipe[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ended = true;
  if (watchdog.joinable()) watchdog.join();
  if (outPipe[0] >= 0 && !options.pipeOutput) ::close(outPipe[0]);
  if (signaller.joinable()) signaller.join();
  if (feeder.joinable()) feeder.join();
  if (options.pipeInput && options.keepInputOpen) ::close(inPipe[1]);
  if (drainer.joinable()) drainer.join();
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (!options.smallDisk.empty()) {
    if (result.status == kNoSmallDisk) result.smallDiskUnavailable = true;
    if (result.status > 128) {  // the program under the namespace's holder ended by a signal
      result.signal = result.status - 128;
      result.status = -1;
    }
  }
  ::close(outFd);
  ::close(errFd);
  if (!options.pipeOutput) result.standardOutput = ReadFile(outName);
  result.standardError = ReadFile(errName);
  std::remove(outName);
  std::remove(errName);
  return result;
}

}  // namespace testing_support
