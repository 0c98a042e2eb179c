// A pseudo-terminal for the tests that run a program on a terminal: forkpty, a small shell that
// runs the program as a foreground job, and reads of what it writes up to the last byte before
// it ended.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal with a small shell in it: the shell puts the program into a process group
// of its own in the foreground and waits for it, as a job-control shell does.
class PtyRun {
 public:
  using Clock = std::chrono::steady_clock;

  // `program` runs in the job's process and returns its exit status.
  PtyRun(std::function<int()> program, int columns = 80, int rows = 24) {
    // The job's id comes back on one pipe; the go-ahead goes on another, not typed on the
    // terminal, whose echo would come out ahead of what the program writes.
    int pidPipe[2];
    int goPipe[2];
    if (::pipe(pidPipe) != 0) return;
    if (::pipe(goPipe) != 0) {
      ::close(pidPipe[0]);
      ::close(pidPipe[1]);
      return;
    }
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    shell = ::forkpty(&master, nullptr, nullptr, &size);
    if (shell == 0) {
      ::close(pidPipe[0]);
      ::close(goPipe[1]);
      std::signal(SIGTTOU, SIG_IGN);
      char go = 0;
      if (::read(goPipe[0], &go, 1) != 1) ::_exit(120);  // wait until the test has the settings
      ::close(goPipe[0]);
      const pid_t child = ::fork();
      if (child == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(0, ::getpid());
        std::signal(SIGTTOU, SIG_DFL);
        ::_exit(program());
      }
      ::setpgid(child, child);
      ::tcsetpgrp(0, child);
      if (::write(pidPipe[1], &child, sizeof child) != sizeof child) ::_exit(121);
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ::tcsetpgrp(0, ::getpgrp());
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(pidPipe[1]);
    ::close(goPipe[0]);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ::tcgetattr(slave, &before);
    const char go = 1;
    if (::write(goPipe[1], &go, 1) != 1) ADD_FAILURE() << "starting the job";
    ::close(goPipe[1]);
    if (::read(pidPipe[0], &job, sizeof job) != sizeof job) job = -1;
    ::close(pidPipe[0]);
  }
  ~PtyRun() {
    if (shell > 0 && exitStatus < 0) {
      ::kill(job, SIGKILL);
      ::kill(shell, SIGKILL);
      ::waitpid(shell, nullptr, 0);
    }
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }

  void Type(std::string_view keys) const {
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      ADD_FAILURE() << "typing";
  }
  void Signal(int signal) const { ::kill(job, signal); }
  // The terminal window changes size; the program in the foreground gets SIGWINCH.
  void Resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &size);
  }

  // Reads what the program writes until nothing came for `quiet` or `limit` has passed.
  void ReadUntilQuiet(std::chrono::milliseconds quiet,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    auto lastByte = Clock::now();
    while (Clock::now() < end && Clock::now() - lastByte < quiet) {
      if (ReadSome(10)) lastByte = Clock::now();
    }
  }
  // Reads what the program writes until `shown` holds (looked at whenever bytes came, once
  // they pause) or `limit` has passed; whether it held.
  bool ReadUntil(const std::function<bool()>& shown,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = Clock::now() + limit;
    while (!shown()) {
      bool got = false;
      while (Clock::now() < end) {
        if (ReadSome(got ? 5 : 10)) {
          got = true;
        } else if (got) {
          break;  // bytes came and have paused
        }
      }
      if (!got) return false;
    }
    return true;
  }
  // Reads until the shell has ended (the program exited); its exit status, or -1.
  int ReadUntilExit(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      ReadSome(10);
      int status = 0;
      if (::waitpid(shell, &status, WNOHANG) == shell) {
        ReadToTheEnd(end);
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        return exitStatus;
      }
    }
    return -1;
  }
  // Waits for the shell to end without reading anything, as a terminal that has stopped
  // taking output; the exit status, or -1.
  int WaitExitWithoutReading(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (::waitpid(shell, &status, WNOHANG) == shell) {
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        return exitStatus;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  // Whether the program is stopped, after waiting up to a second for it.
  bool WaitStopped() {
    for (int i = 0; i < 100; ++i) {
      ReadSome(10);
      if (ProcessState() == 'T') return true;
    }
    return false;
  }

  // The terminal answers `query` with `answer`, `delay` after the program has written it, as
  // a terminal answers the questions a program asks it.
  void Answer(std::string query, std::string answer, std::chrono::milliseconds delay = {}) {
    answeredQuery = std::move(query);
    queryAnswer = std::move(answer);
    answerDelay = delay;
  }
  // When the query came, and when `marker` first came after it.
  std::optional<Clock::time_point> QueryTime() const { return queryTime; }
  void Watch(std::string marker) { watched = std::move(marker); }
  std::optional<Clock::time_point> WatchedTime() const { return watchedTime; }
  // Whether the program is still running.
  bool Running() const { return exitStatus < 0 && ::waitpid(shell, nullptr, WNOHANG) == 0; }

  bool SettingsAsBefore() const {
    termios now{};
    ::tcgetattr(slave, &now);
    return SameSettings(before, now);
  }
  const std::string& Output() const { return output; }

 private:
  bool ReadSome(int timeoutMilliseconds) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMilliseconds) != 1) return false;
    char buffer[65536];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(got));
    const auto now = Clock::now();
    if (!queryTime && !answeredQuery.empty()) {
      queryAt = output.find(answeredQuery);
      if (queryAt != std::string::npos) queryTime = now;
    }
    if (queryTime && !watchedTime && !watched.empty() &&
        output.find(watched, queryAt) != std::string::npos)
      watchedTime = now;
    if (queryTime && !answered && !queryAnswer.empty() && now >= *queryTime + answerDelay) {
      Type(queryAnswer);
      answered = true;
    }
    return true;
  }
  // The terminal passes written bytes to its master side a little later, so what the program
  // wrote just before it ended may not be readable yet when the shell has ended. A marker
  // written after it on the slave side comes out after it; everything up to the marker is read.
  void ReadToTheEnd(Clock::time_point end) {
    constexpr std::string_view kMarker = "<the test's end of output>";
    const int flags = ::fcntl(slave, F_GETFL);
    ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);  // the master side may be full until read
    std::size_t written = 0;
    const std::size_t from = output.size();
    while (Clock::now() < end) {
      if (written < kMarker.size()) {
        const ssize_t n = ::write(slave, kMarker.data() + written, kMarker.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
      }
      ReadSome(10);
      const std::size_t at = output.find(kMarker, from);
      if (at != std::string::npos) {
        output.erase(at);
        break;
      }
    }
    ::fcntl(slave, F_SETFL, flags);
  }
  char ProcessState() const {
    FILE* file = std::fopen(("/proc/" + std::to_string(job) + "/stat").c_str(), "r");
    if (file == nullptr) return '?';
    char state = '?';
    if (std::fscanf(file, "%*d (%*[^)]) %c", &state) != 1) state = '?';
    std::fclose(file);
    return state;
  }

  int master = -1;
  int slave = -1;
  pid_t shell = -1;
  pid_t job = -1;
  termios before{};
  std::string output;
  int exitStatus = -1;
  std::string answeredQuery;
  std::string queryAnswer;
  std::chrono::milliseconds answerDelay{};
  bool answered = false;
  std::optional<Clock::time_point> queryTime;
  std::size_t queryAt = std::string::npos;
  std::string watched;
  std::optional<Clock::time_point> watchedTime;
};

}  // namespace testing_support
