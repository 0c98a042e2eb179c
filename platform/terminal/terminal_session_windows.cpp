// TerminalSession on the Windows console: VT output (ENABLE_VIRTUAL_TERMINAL_PROCESSING) in the
// UTF-8 code page, key events from ReadConsoleInputW turned into the bytes an xterm sends, so
// that the one key decoder and layout table serve here too, and the size polled (the console
// sends no resize event that can be relied on). The modes and code pages found are put back on
// every end; Ctrl+C stays the console's stop request.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/terminal/terminal_session.h"

namespace platform::terminal {
namespace {

constexpr std::string_view kEnterScreen = "\x1B[?1049h\x1B[?25l";
constexpr std::string_view kLeaveScreen = "\x1B[0m\x1B[?25h\x1B[?1049l";
constexpr std::string_view kCancel = "\x18";

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool IsConsole(int fd) {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(fd), &mode) != 0;
}

// The xterm modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int ModifierOf(DWORD state) {
  int modifier = 1;
  if (state & SHIFT_PRESSED) modifier += 1;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) modifier += 2;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) modifier += 4;
  return modifier;
}

// The bytes an xterm sends for one key press, into `out`; their number.
int BytesOfKey(const KEY_EVENT_RECORD& key, char* out, int capacity) {
  const int modifier = ModifierOf(key.dwControlKeyState);
  // Keys ending "Esc [ <letter>" and "Esc [ n ~".
  char letter = 0;
  int number = 0;
  switch (key.wVirtualKeyCode) {
    case VK_UP:
      letter = 'A';
      break;
    case VK_DOWN:
      letter = 'B';
      break;
    case VK_RIGHT:
      letter = 'C';
      break;
    case VK_LEFT:
      letter = 'D';
      break;
    case VK_HOME:
      letter = 'H';
      break;
    case VK_END:
      letter = 'F';
      break;
    case VK_F1:
      letter = 'P';
      break;
    case VK_F2:
      letter = 'Q';
      break;
    case VK_F3:
      letter = 'R';
      break;
    case VK_F4:
      letter = 'S';
      break;
    case VK_INSERT:
      number = 2;
      break;
    case VK_DELETE:
      number = 3;
      break;
    case VK_PRIOR:
      number = 5;
      break;
    case VK_NEXT:
      number = 6;
      break;
    case VK_F5:
      number = 15;
      break;
    case VK_F6:
      number = 17;
      break;
    case VK_F7:
      number = 18;
      break;
    case VK_F8:
      number = 19;
      break;
    case VK_F9:
      number = 20;
      break;
    case VK_F10:
      number = 21;
      break;
    case VK_F11:
      number = 23;
      break;
    case VK_F12:
      number = 24;
      break;
    default:
      break;
  }
  const bool function = key.wVirtualKeyCode >= VK_F1 && key.wVirtualKeyCode <= VK_F4;
  int length = 0;
  if (letter != 0 && modifier == 1) {
    length = std::snprintf(out, static_cast<std::size_t>(capacity), "\x1B%c%c",
                           function ? 'O' : '[', letter);
  } else if (letter != 0) {
    length =
        std::snprintf(out, static_cast<std::size_t>(capacity), "\x1B[1;%d%c", modifier, letter);
  } else if (number != 0 && modifier == 1) {
    length = std::snprintf(out, static_cast<std::size_t>(capacity), "\x1B[%d~", number);
  } else if (number != 0) {
    length =
        std::snprintf(out, static_cast<std::size_t>(capacity), "\x1B[%d;%d~", number, modifier);
  } else {
    const wchar_t character = key.uChar.UnicodeChar;
    if (character == 0 || character >= 0x80) return 0;  // the intro's keyboard has ASCII only
    const bool alt = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    if (alt) out[length++] = '\x1B';
    out[length++] = static_cast<char>(character);
  }
  return length > 0 && length < capacity ? length : 0;
}

}  // namespace

struct TerminalSession::SavedSettings {
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  int columns = 0;  // the size last seen, for the polled resize
  int rows = 0;
};

TerminalSession::TerminalSession() : saved(std::make_unique<SavedSettings>()) {}

TerminalSession::~TerminalSession() { Leave(); }

bool TerminalSession::StandardStreamsAreTerminal() { return IsConsole(0) && IsConsole(1); }

bool TerminalSession::Open(std::string& reason) {
  if (IsOpen()) return true;
  if (!StandardStreamsAreTerminal()) {
    reason = "standard input and output are not both a console";
    return false;
  }
  if (!::GetConsoleMode(HandleOf(0), &saved->inputMode) ||
      !::GetConsoleMode(HandleOf(1), &saved->outputMode)) {
    reason = "cannot read the console's modes";
    return false;
  }
  saved->inputCodePage = ::GetConsoleCP();
  saved->outputCodePage = ::GetConsoleOutputCP();
  input = 0;
  output = 1;
  Size(saved->columns, saved->rows);
  return true;
}

void TerminalSession::Enter() {
  if (!IsOpen() || entered) return;
  entered = true;
  Refresh();
}

void TerminalSession::Leave() {
  if (!entered) return;
  entered = false;
  if (Pending()) {
    const std::string_view rest = pendingBytes;
    pendingBytes = {};
    if (!WriteNow(rest, 0)) WriteNow(kCancel, 0);
  }
  WriteNow(std::string_view(leaveFirst.data(), leaveFirstSize), 0);
  WriteNow(kLeaveScreen, 0);
  ::SetConsoleMode(HandleOf(input), saved->inputMode);
  ::SetConsoleMode(HandleOf(output), saved->outputMode);
  ::SetConsoleCP(saved->inputCodePage);
  ::SetConsoleOutputCP(saved->outputCodePage);
}

void TerminalSession::Refresh() {
  if (!entered) return;
  // Keys one by one without echo; Ctrl+C still reaches the console's handler.
  ::SetConsoleMode(HandleOf(input), ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
  ::SetConsoleMode(HandleOf(output), saved->outputMode | ENABLE_PROCESSED_OUTPUT |
                                         ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                         DISABLE_NEWLINE_AUTO_RETURN);
  ::SetConsoleCP(CP_UTF8);
  ::SetConsoleOutputCP(CP_UTF8);
  WriteNow(kEnterScreen, 0);
}

bool TerminalSession::Size(int& columns, int& rows) const {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!IsOpen() || !::GetConsoleScreenBufferInfo(HandleOf(output), &information)) return false;
  columns = information.srWindow.Right - information.srWindow.Left + 1;
  rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  return columns > 0 && rows > 0;
}

// The console tells its size in cells only.
bool TerminalSession::PixelSize(int&, int&) const { return false; }

void TerminalSession::SetLeaveFirst(std::string_view bytes) {
  leaveFirstSize = std::min(bytes.size(), leaveFirst.size());
  std::copy_n(bytes.data(), leaveFirstSize, leaveFirst.begin());
}

bool TerminalSession::TakeResize() {
  int columns = 0;
  int rows = 0;
  if (!Size(columns, rows) || (columns == saved->columns && rows == saved->rows)) return false;
  saved->columns = columns;
  saved->rows = rows;
  return true;
}

// The console has no job control.
bool TerminalSession::TakeSuspendRequest() { return false; }
bool TerminalSession::TakeContinued() { return false; }
void TerminalSession::Suspend() {}

void TerminalSession::DropPending() {
  if (!Pending()) return;
  pendingBytes = {};
  WriteNow(kCancel, 0);
}

// The console takes a frame whole; writes to it do not wait on a reader.
void TerminalSession::Write(std::string_view bytes) {
  pendingBytes = bytes;
  Flush();
}

bool TerminalSession::Flush() {
  if (!pendingBytes.empty() && !failed) {
    const std::string_view bytes = pendingBytes;
    pendingBytes = {};
    WriteNow(bytes, 0);
  }
  return false;
}

bool TerminalSession::WriteNow(std::string_view bytes, int) {
  const HANDLE handle = HandleOf(output);
  while (!bytes.empty() && !failed) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      failed = true;
      break;
    }
    bytes.remove_prefix(written);
  }
  return bytes.empty();
}

bool TerminalSession::Wait(int timeoutMilliseconds) {
  const DWORD limit = timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  const HANDLE handle = HandleOf(input);
  for (;;) {
    if (::WaitForSingleObject(handle, limit) != WAIT_OBJECT_0) return false;
    // Only a key press counts as input; the other events (focus, mouse, size) are dropped.
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!::PeekConsoleInputW(handle, &record, 1, &count) || count == 0) return false;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
    ::ReadConsoleInputW(handle, &record, 1, &count);
    if (timeoutMilliseconds >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
  }
}

int TerminalSession::Read(std::uint8_t* bytes, int capacity) {
  const HANDLE handle = HandleOf(input);
  int length = 0;
  for (;;) {
    // Looked at first, taken only when its bytes fit: a key that does not waits for the next read.
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!::PeekConsoleInputW(handle, &record, 1, &count)) return length > 0 ? length : -1;
    if (count == 0) return length;
    char key[16];
    const bool press = record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
    const int size = press ? BytesOfKey(record.Event.KeyEvent, key, sizeof key) : 0;
    const int repeats = press ? std::max<int>(record.Event.KeyEvent.wRepeatCount, 1) : 0;
    if (length + size * repeats > capacity) return length;
    ::ReadConsoleInputW(handle, &record, 1, &count);
    for (int repeat = 0; repeat < repeats; ++repeat)
      for (int i = 0; i < size; ++i) bytes[length++] = static_cast<std::uint8_t>(key[i]);
  }
}

}  // namespace platform::terminal
