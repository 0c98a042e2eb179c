// The terminal as the program finds it and as the picture needs it. Enter puts it in raw mode
// (keys arrive byte by byte, without echo; the signal keys still work), switches to the
// alternate screen and hides the cursor; Leave undoes all three exactly, from the one place
// every end of the program passes. Output goes through a descriptor of its own in non-blocking
// mode, so a slow terminal never holds up a frame and the shell's descriptor is left alone.
// Ctrl+Z (SIGTSTP) leaves the terminal as it was before stopping, and SIGCONT enters again; a
// crash (SIGSEGV, SIGABRT, ...) restores it before the signal takes its course. On Windows
// (terminal_session_windows.cpp) the console's modes and code page stand for the settings, its
// key events are read as the bytes a terminal would send, and its size is polled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::terminal {

class TerminalSession {
 public:
  TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();  // leaves the terminal if still entered

  // Whether standard input and output are both a terminal.
  static bool StandardStreamsAreTerminal();

  // Takes the terminal: saves its settings and opens the output. False with `reason` set when
  // standard input and output are not a terminal.
  bool Open(std::string& reason);
  bool IsOpen() const { return output >= 0; }

  // Raw mode, alternate screen, cursor hidden. Installs the Ctrl+Z, continue and resize
  // handlers. Idempotent.
  void Enter();
  // Colours reset, cursor shown, alternate screen left, settings restored. Idempotent, and
  // safe after the terminal has gone (hung up).
  void Leave();
  bool Entered() const { return entered; }
  // Raw mode and the alternate screen again, after others may have changed them (a stop and
  // continue that Suspend did not arrange).
  void Refresh();

  // The terminal's size in cells; false when it cannot be had.
  bool Size(int& columns, int& rows) const;
  // The text area in pixels as the window size ioctl gives it; false when it gives none.
  bool PixelSize(int& width, int& height) const;
  // Bytes that undo what the picture left in the terminal (an image to delete), written first
  // on every leave, a crash's included. At most 63 bytes.
  void SetLeaveFirst(std::string_view bytes);

  // Signals seen since the last call: the window changed size; the user pressed Ctrl+Z (the
  // caller then calls Suspend); the program was continued after a stop it did not arrange.
  bool TakeResize();
  bool TakeSuspendRequest();
  bool TakeContinued();
  // Leaves the terminal, stops the process, and enters again once continued.
  void Suspend();

  // Starts writing a frame, as far as the terminal takes it now. The bytes must stay valid
  // until Pending() is false.
  void Write(std::string_view bytes);
  // Writes more of the frame in progress without waiting; false once nothing is left.
  bool Flush();
  bool Pending() const { return !pendingBytes.empty(); }
  // Gives up the rest of the frame in progress (its bytes are about to go), cancelling the
  // sequence it cut short; the caller draws the whole screen again.
  void DropPending();
  // A write failed for good (the terminal has gone).
  bool Failed() const { return failed; }

  // Waits until input is readable, the pending output can take more, a signal arrives or
  // `timeoutMilliseconds` pass (-1: no limit). True when input is readable.
  bool Wait(int timeoutMilliseconds);
  // Reads what input is waiting, without blocking; 0 when none, -1 at the end of the input.
  int Read(std::uint8_t* bytes, int capacity);

 private:
  // Writes all of `bytes` now, waiting up to `milliseconds` in total for the terminal.
  bool WriteNow(std::string_view bytes, int milliseconds);

  int input = -1;
  int output = -1;
  bool ownOutput = false;  // output is a descriptor of our own, to be closed
  bool entered = false;
  bool failed = false;
  // The settings found on opening, in the system's own form.
  struct SavedSettings;
  std::unique_ptr<SavedSettings> saved;
  std::string_view pendingBytes;
  std::array<char, 63> leaveFirst{};  // SetLeaveFirst's bytes
  std::size_t leaveFirstSize = 0;
};

}  // namespace platform::terminal
