// Console flags from fstat, unbuffered byte I/O on descriptors 0, 1 and 2, and the SIGINT,
// SIGTERM and SIGHUP handlers that turn a signal into a normal end. Reads and writes wait for
// their descriptor in short slices, so a stop ends even a write blocked on a full pipe whose
// reader never reads, or a read of an input that never comes.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/console/exit_signals.h"
#include "platform/console/process_console.h"
#include "runtime/picture_sink.h"

namespace platform::console {
namespace {

// How long a wait for a descriptor lasts before the stop flag is looked at again. A signal
// that comes just before a wait begins is seen after at most this long.
constexpr int kStopCheckMilliseconds = 20;

volatile std::sig_atomic_t stopSignalled = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction stopReplaced[std::size(kStopSignals)];

void OnStopSignal(int) { stopSignalled = 1; }

// Waits until the descriptor is ready for `events` (or has an error or hang-up for the call
// to report). False when a stop was requested first.
bool WaitReady(int fd, short events) {
  for (;;) {
    if (stopSignalled) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, kStopCheckMilliseconds);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

// Writes all the bytes. On a stop request the rest is dropped, as the normal end that follows
// would drop it. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitReady(fd, POLLOUT)) return 0;
    // A pipe that polls writable takes PIPE_BUF bytes without blocking.
    const ssize_t written =
        ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself; if /dev/null cannot be had there is nothing better.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsRedirected(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
}

ProcessConsole::ProcessConsole() : ProcessConsole(AsTerminal{}) {
  inputIsConsole = !IsRedirected(0);
  outputIsConsole = !IsRedirected(1);
}

ProcessConsole::ProcessConsole(AsTerminal) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
  InstallExitSignalHandlers();
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (!IgnoredByTheCaller(kStopSignals[i]))
      ::sigaction(kStopSignals[i], &action, &stopReplaced[i]);
  }
  // A reader that goes away must not kill the program mid-frame; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);
}

ProcessConsole::~ProcessConsole() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (!IgnoredByTheCaller(kStopSignals[i]))
      ::sigaction(kStopSignals[i], &stopReplaced[i], nullptr);
  }
}

bool ProcessConsole::StopRequested() { return stopSignalled != 0; }

void ProcessConsole::WriteStandardOutput(std::string_view bytes) {
  if (const int code = WriteAll(1, bytes); code != 0) {
    throw runtime::OutputFailure(std::string("cannot write standard output: ") +
                                 std::strerror(code));
  }
}

// Nothing is left to tell about a message that cannot be written.
void ProcessConsole::WriteStandardError(std::string_view bytes) { WriteAll(2, bytes); }

int ProcessConsole::ReadStandardInput() {
  unsigned char byte = 0;
  for (;;) {
    if (!WaitReady(0, POLLIN)) return -1;
    const ssize_t got = ::read(0, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return -1;
  }
}

}  // namespace platform::console
