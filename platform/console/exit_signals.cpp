// The handler of the signals that end the process, and the fixed tables of what it undoes. The
// tables are filled and emptied by the program as it goes and read by the handler, so an entry
// is written whole before it is marked in use, and nothing here allocates or locks.
#include "platform/console/exit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string_view>

namespace platform::console {
namespace {

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP (which cannot be
// caught) and SIGXFSZ (which is ignored); the real-time signals are added at run time.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

struct sigaction replaced[NSIG];
bool ignoredAtStart[NSIG];
bool installed = false;

// A slot is taken (kClaimed), filled, and only then marked kReady for the handler.
enum SlotState : int { kFree, kClaimed, kReady };
struct Temporary {
  std::atomic<int> state{kFree};
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
// A run has a few files pending at once (a frame, the log, a recording, a screenshot).
Temporary temporaries[32];

std::atomic<bool> terminalSaved{false};
termios terminalSettings{};
int terminalInput = -1;
int terminalOutput = -1;

char terminalLeaveFirst[64] = {};
std::size_t terminalLeaveFirstSize = 0;

// Writes all of `bytes`, waiting up to about half a second for room: the output may be
// non-blocking, and a picture cut short may have filled the terminal.
bool WriteAll(int output, const char* bytes, std::size_t size) {
  for (int waits = 0; size > 0;) {
    const ssize_t written = ::write(output, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    } else if (++waits > 50) {
      return false;
    } else {
      pollfd ready{output, POLLOUT, 0};
      ::poll(&ready, 1, 10);
    }
  }
  return true;
}

void PutTerminalBack() {
  if (!terminalSaved.load()) return;
  // The cancel byte ends an escape sequence cut short, then what the picture left is undone,
  // then attributes, cursor, main screen. The settings below matter more than the screen.
  constexpr std::string_view kLeave = "\x18\x1B[0m\x1B[?25h\x1B[?1049l";
  if (WriteAll(terminalOutput, kLeave.data(), 1) &&
      WriteAll(terminalOutput, terminalLeaveFirst, terminalLeaveFirstSize))
    WriteAll(terminalOutput, kLeave.data() + 1, kLeave.size() - 1);
  ::tcsetattr(terminalInput, TCSANOW, &terminalSettings);
}

void RemoveTemporaries() {
  for (Temporary& temporary : temporaries) {
    if (temporary.state.load() == kReady) ::unlinkat(temporary.directory, temporary.name, 0);
  }
}

void OnEndingSignal(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  PutTerminalBack();
  RemoveTemporaries();
  ::sigaction(signal, &replaced[signal], nullptr);
  // A fault happens again on return and reaches the action put back; a signal that was sent
  // is sent again, and arrives once this handler has returned.
  const bool fault = info != nullptr && info->si_code > 0 &&
                     (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE ||
                      signal == SIGILL || signal == SIGTRAP || signal == SIGSYS);
  if (!fault) ::raise(signal);
  errno = saved;
}

void Take(int signal) {
  struct sigaction before {};
  if (::sigaction(signal, nullptr, &before) != 0) return;
  ignoredAtStart[signal] = before.sa_handler == SIG_IGN;
  if (ignoredAtStart[signal]) return;
  replaced[signal] = before;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&action.sa_mask);  // one undoing at a time
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallExitSignalHandlers() {
  if (installed) return;
  installed = true;
  struct sigaction before {};
  if (::sigaction(SIGXFSZ, nullptr, &before) == 0)
    ignoredAtStart[SIGXFSZ] = before.sa_handler == SIG_IGN;
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : kEndingSignals) Take(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Take(signal);
}

bool IgnoredByTheCaller(int signal) {
  return signal > 0 && signal < NSIG && ignoredAtStart[signal];
}

int RememberTemporary(int directory, const char* name) {
  const std::size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  for (std::size_t slot = 0; slot < std::size(temporaries); ++slot) {
    Temporary& temporary = temporaries[slot];
    int expected = kFree;
    if (!temporary.state.compare_exchange_strong(expected, kClaimed)) continue;
    temporary.directory = directory;
    std::memcpy(temporary.name, name, length + 1);
    temporary.state.store(kReady);
    return static_cast<int>(slot);
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < std::size(temporaries))
    temporaries[slot].state.store(kFree);
}

void RememberTerminal(const termios& settings, int input, int output, std::string_view leaveFirst) {
  InstallExitSignalHandlers();
  terminalSaved.store(false);
  terminalSettings = settings;
  terminalInput = input;
  terminalOutput = output;
  terminalLeaveFirstSize = std::min(leaveFirst.size(), sizeof terminalLeaveFirst);
  std::memcpy(terminalLeaveFirst, leaveFirst.data(), terminalLeaveFirstSize);
  terminalSaved.store(true);
}

void ForgetTerminal() { terminalSaved.store(false); }

}  // namespace platform::console
