// termios, the alternate screen and the signals of job control. The signal handlers only set
// flags; the frame loop acts on them, so nothing is written from a handler and a frame's escape
// sequence is never cut by the restoring one.
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/console/exit_signals.h"

namespace platform::terminal {
namespace {

constexpr std::string_view kEnterScreen = "\x1B[?1049h\x1B[?25l";
constexpr std::string_view kLeaveScreen = "\x1B[0m\x1B[?25h\x1B[?1049l";
// Cancels an escape sequence cut short, so the terminal reads what follows afresh.
constexpr std::string_view kCancel = "\x18";
// How long the restoring bytes may wait for a terminal that has stopped reading.
constexpr int kLeaveWaitMilliseconds = 500;

volatile std::sig_atomic_t resizeSignalled = 0;
volatile std::sig_atomic_t suspendSignalled = 0;
volatile std::sig_atomic_t continueSignalled = 0;

void OnResize(int) { resizeSignalled = 1; }
void OnSuspend(int) { suspendSignalled = 1; }
void OnContinue(int) { continueSignalled = 1; }

constexpr int kHandledSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (const int signal : kHandledSignals) {
    action.sa_handler = signal == SIGWINCH ? OnResize : signal == SIGTSTP ? OnSuspend : OnContinue;
    ::sigaction(signal, &action, nullptr);
  }
}

void RemoveHandlers() {
  for (const int signal : kHandledSignals) std::signal(signal, SIG_DFL);
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

termios RawMode(termios mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays: Ctrl+C and Ctrl+Z keep their signals. Ctrl+\ (SIGQUIT, a core dump) is
  // switched off.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  return mode;
}

}  // namespace

struct TerminalSession::SavedSettings {
  termios mode{};
};

TerminalSession::TerminalSession() : saved(std::make_unique<SavedSettings>()) {}

TerminalSession::~TerminalSession() {
  Leave();
  if (ownOutput) ::close(output);
}

bool TerminalSession::StandardStreamsAreTerminal() { return ::isatty(0) == 1 && ::isatty(1) == 1; }

bool TerminalSession::Open(std::string& reason) {
  if (IsOpen()) return true;
  if (!StandardStreamsAreTerminal()) {
    reason = "standard input and output are not both a terminal";
    return false;
  }
  if (::tcgetattr(0, &saved->mode) != 0) {
    reason = "cannot read the terminal's settings";
    return false;
  }
  input = 0;
  // A description of our own for the output: non-blocking there leaves standard output, which
  // the shell shares, as it was.
  if (const char* name = ::ttyname(1); name != nullptr) {
    output = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ownOutput = output >= 0;
  }
  if (output < 0) output = 1;  // blocking, with a wait for room before each write
  return true;
}

void TerminalSession::Enter() {
  if (!IsOpen() || entered) return;
  entered = true;
  InstallHandlers();
  // A crash or a signal that ends the process puts the terminal back before it goes.
  console::RememberTerminal(saved->mode, input, output,
                            std::string_view(leaveFirst.data(), leaveFirstSize));
  const termios raw = RawMode(saved->mode);
  ::tcsetattr(input, TCSANOW, &raw);
  WriteNow(kEnterScreen, kLeaveWaitMilliseconds);
}

void TerminalSession::Leave() {
  if (!entered) return;
  entered = false;
  if (Pending()) {
    // The rest of the last frame, if the terminal takes it in time; otherwise it is dropped,
    // and the sequence it cut short cancelled.
    const std::string_view rest = pendingBytes;
    pendingBytes = {};
    if (!WriteNow(rest, kLeaveWaitMilliseconds)) WriteNow(kCancel, kLeaveWaitMilliseconds);
  }
  WriteNow(std::string_view(leaveFirst.data(), leaveFirstSize), kLeaveWaitMilliseconds);
  WriteNow(kLeaveScreen, kLeaveWaitMilliseconds);
  ::tcsetattr(input, TCSANOW, &saved->mode);
  RemoveHandlers();
  console::ForgetTerminal();
}

void TerminalSession::Refresh() {
  if (!entered) return;
  const termios raw = RawMode(saved->mode);
  ::tcsetattr(input, TCSANOW, &raw);
  WriteNow(kEnterScreen, kLeaveWaitMilliseconds);
}

bool TerminalSession::Size(int& columns, int& rows) const {
  winsize size{};
  if (!IsOpen() || ::ioctl(output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool TerminalSession::PixelSize(int& width, int& height) const {
  winsize size{};
  if (!IsOpen() || ::ioctl(output, TIOCGWINSZ, &size) != 0 || size.ws_xpixel == 0 ||
      size.ws_ypixel == 0)
    return false;
  width = size.ws_xpixel;
  height = size.ws_ypixel;
  return true;
}

void TerminalSession::SetLeaveFirst(std::string_view bytes) {
  leaveFirstSize = std::min(bytes.size(), leaveFirst.size());
  std::copy_n(bytes.data(), leaveFirstSize, leaveFirst.begin());
  // A signal that ends the process undoes it too.
  if (entered) {
    console::RememberTerminal(saved->mode, input, output,
                              std::string_view(leaveFirst.data(), leaveFirstSize));
  }
}

bool TerminalSession::TakeResize() { return TakeFlag(resizeSignalled); }
bool TerminalSession::TakeSuspendRequest() { return TakeFlag(suspendSignalled); }
bool TerminalSession::TakeContinued() { return TakeFlag(continueSignalled); }

void TerminalSession::Suspend() {
  Leave();  // the default action of SIGTSTP is back in place
  ::raise(SIGTSTP);
  // Continued (fg). The settings to restore at the end stay those found at the start.
  Enter();
  continueSignalled = 0;
  resizeSignalled = 1;  // the size may have changed while stopped
}

void TerminalSession::DropPending() {
  if (!Pending()) return;
  pendingBytes = {};
  WriteNow(kCancel, kLeaveWaitMilliseconds);
}

void TerminalSession::Write(std::string_view bytes) {
  pendingBytes = bytes;
  Flush();
}

bool TerminalSession::Flush() {
  while (!pendingBytes.empty() && !failed) {
    if (!ownOutput) {  // standard output blocks: write only what the terminal has room for
      pollfd ready{output, POLLOUT, 0};
      if (::poll(&ready, 1, 0) != 1) return true;
    }
    const ssize_t written = ::write(output, pendingBytes.data(), pendingBytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      failed = true;
      pendingBytes = {};
      break;
    }
    pendingBytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return !pendingBytes.empty();
}

bool TerminalSession::WriteNow(std::string_view bytes, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!bytes.empty() && !failed) {
    const ssize_t written = ::write(output, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      failed = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{output, POLLOUT, 0};
    ::poll(&ready, 1, static_cast<int>(left.count()));
  }
  return bytes.empty();
}

bool TerminalSession::Wait(int timeoutMilliseconds) {
  pollfd fds[2] = {{input, POLLIN, 0}, {output, POLLOUT, 0}};
  const nfds_t count = Pending() ? 2 : 1;
  if (::poll(fds, count, timeoutMilliseconds) <= 0) return false;
  if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) Flush();
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int TerminalSession::Read(std::uint8_t* bytes, int capacity) {
  pollfd ready{input, POLLIN, 0};
  if (::poll(&ready, 1, 0) != 1) return 0;
  for (;;) {
    const ssize_t got = ::read(input, bytes, static_cast<std::size_t>(capacity));
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

}  // namespace platform::terminal
