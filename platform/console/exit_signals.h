// What a signal that ends the process undoes first: the terminal put back and the temporaries
// removed, with only what a signal handler may call, before the signal goes on to end the
// process as it would have, so the exit status still says which one it was.
// Declared for every system; on Windows (exit_signals_windows.cpp) only the installing call
// exists, since nothing there ends a process by a signal a handler could see.
#pragma once

struct termios;

#include <string_view>

namespace platform::console {

// Installs the handlers, once; called first thing in main, before any output exists, and again
// (doing nothing) by whatever registers something to undo. SIGXFSZ is ignored, so a write past
// the file size limit fails with EFBIG and takes the ordinary path of a failed write. Every
// other signal whose default action ends the process gets the handler, which undoes what is
// registered and then hands the signal to the action it replaced; SIGINT, SIGTERM, SIGHUP and
// SIGPIPE are left to the console, SIGSTOP and SIGKILL cannot be caught. A signal that was
// ignored when the process started stays ignored.
void InstallExitSignalHandlers();

// Whether the signal was ignored when the process started (as nohup or a background job
// leaves SIGHUP or SIGINT), so that no handler should take it.
bool IgnoredByTheCaller(int signal);

// A temporary file, `name` inside the directory open as `directory`, to be removed if a signal
// ends the process. The slot to forget it by, or -1 when every slot is taken.
int RememberTemporary(int directory, const char* name);
void ForgetTemporary(int slot);

// The terminal to put back if a signal ends the process: the leaving bytes to `output` (after
// `leaveFirst`, at most 63 bytes that undo what the picture left, such as an image to delete),
// then `settings` on `input`.
void RememberTerminal(const termios& settings, int input, int output,
                      std::string_view leaveFirst = {});
void ForgetTerminal();

}  // namespace platform::console
