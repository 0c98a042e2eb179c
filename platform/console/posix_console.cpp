// Console flags from fstat, unbuffered byte I/O on descriptors 0, 1 and 2, and the SIGINT,
// SIGTERM and SIGHUP handlers that turn a signal into a normal end.
#include "platform/console/posix_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t stopSignalled = 0;

void OnStopSignal(int) { stopSignalled = 1; }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or full console loses its text, as the DOS console did
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

bool IsRedirected(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
}

PosixConsole::PosixConsole() : PosixConsole(AsTerminal{}) {
  inputIsConsole = !IsRedirected(0);
  outputIsConsole = !IsRedirected(1);
}

PosixConsole::PosixConsole(AsTerminal) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  // A reader that goes away must not kill the program mid-frame; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);
}

PosixConsole::~PosixConsole() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
}

bool PosixConsole::StopRequested() { return stopSignalled != 0; }

void PosixConsole::WriteStandardOutput(std::string_view bytes) { WriteAll(1, bytes); }

void PosixConsole::WriteStandardError(std::string_view bytes) { WriteAll(2, bytes); }

int PosixConsole::ReadStandardInput() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = ::read(0, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) {
      if (stopSignalled) return -1;
      continue;
    }
    return -1;
  }
}

}  // namespace platform
