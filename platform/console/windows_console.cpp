// The process's console on Windows: the standard handles behind descriptors 0, 1 and 2, their
// kinds from GetFileType, Ctrl+C, Ctrl+Break and the console's closing through
// SetConsoleCtrlHandler, and the arguments from the wide command line as UTF-8.
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/console/process_console.h"
#include "runtime/picture_sink.h"

namespace platform::console {
namespace {

// How long a wait for input lasts before the stop flag is looked at again.
constexpr DWORD kStopCheckMilliseconds = 20;
// The most one WriteFile call is given, so that a stop is seen between pieces.
constexpr DWORD kWritePiece = 4096;

std::atomic<bool> stopRequested{false};

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopRequested = true;
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Windows' own text for an error code, without its closing line break.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

// Writes all the bytes; after a stop request the rest is dropped. 0 or the system's error code.
DWORD WriteAll(int fd, std::string_view bytes) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    if (stopRequested) return 0;
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kWritePiece));
    if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr)) return ::GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (HandleOf(fd) != INVALID_HANDLE_VALUE) continue;
    const int opened = ::_open("NUL", _O_RDWR | _O_BINARY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
}

bool IsRedirected(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const int wideLength = static_cast<int>(std::wcslen(wide[i]));
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], wideLength, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide[i], wideLength, argument.data(), length, nullptr,
                            nullptr);
    }
    arguments.push_back(std::move(argument));
  }
  ::LocalFree(wide);
  return arguments;
}

ProcessConsole::ProcessConsole() : ProcessConsole(AsTerminal{}) {
  inputIsConsole = !IsRedirected(0);
  outputIsConsole = !IsRedirected(1);
}

ProcessConsole::ProcessConsole(AsTerminal) { ::SetConsoleCtrlHandler(OnControlEvent, TRUE); }

ProcessConsole::~ProcessConsole() { ::SetConsoleCtrlHandler(OnControlEvent, FALSE); }

bool ProcessConsole::StopRequested() { return stopRequested; }

void ProcessConsole::WriteStandardOutput(std::string_view bytes) {
  if (const DWORD code = WriteAll(1, bytes); code != 0) {
    throw runtime::OutputFailure("cannot write standard output: " + ErrorText(code));
  }
}

// Nothing is left to tell about a message that cannot be written.
void ProcessConsole::WriteStandardError(std::string_view bytes) { WriteAll(2, bytes); }

int ProcessConsole::ReadStandardInput() {
  const HANDLE handle = HandleOf(0);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const DWORD type = ::GetFileType(handle);
  for (;;) {
    if (stopRequested) return -1;
    if (type == FILE_TYPE_PIPE) {
      // A pipe is read only once it holds a byte, so that a stop is seen while it is empty.
      DWORD available = 0;
      if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return -1;
      if (available == 0) {
        ::Sleep(kStopCheckMilliseconds);
        continue;
      }
    } else if (type == FILE_TYPE_CHAR &&
               ::WaitForSingleObject(handle, kStopCheckMilliseconds) == WAIT_TIMEOUT) {
      continue;
    }
    unsigned char byte = 0;
    DWORD got = 0;
    if (!::ReadFile(handle, &byte, 1, &got, nullptr) || got != 1) return -1;
    return byte;
  }
}

}  // namespace platform::console
