// The stand-in for the PC's hardware, DOS and BIOS: the one interface between the run-time
// services and a platform backend (a window, the headless machine, a terminal). It carries no
// SDL, terminal or file type; pictures cross it as the VGA holds them, 8-bit indices and 6-bit
// palette components.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/vga.h"

namespace runtime {

// Why a picture is handed over.
enum class Moment {
  kTitlePause,  // the title pause begins: the finished title card
  kPauseWait,   // the title pause is waiting
  kKeyPoll,     // a frame has ended and the intro polls for a key
  kPrompt,      // the exit prompt waits for its key
};

// Where the run stands when a picture is handed over: what a host-side key script or event
// recorder keys its moments to, without the runtime knowing of either.
struct Progress {
  Moment moment = Moment::kTitlePause;
  // Ticks the title pause has counted since it began (kPauseWait; 0 at kTitlePause).
  std::int64_t pauseTicks = 0;
  // Frames whose key poll has begun: at kKeyPoll, the number of the frame that just ended.
  std::int64_t framesPolled = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Called by SetScreenMode to enter the 320x200 mode. False when no display can show it;
  // the backend has then written its reason to standard error.
  virtual bool EnterGraphicsMode() = 0;
  // Called once by the exit steps of every end: the display goes back to its start state.
  virtual void RestoreStartMode() = 0;

  // Shows the picture as it stands. Called at every key poll and while the title pause waits;
  // must not keep the views beyond the call. Scan codes that the host has at its return are
  // read before the run goes on.
  virtual void Present(const Progress& progress, FramebufferView framebuffer,
                       PaletteView palette) = 0;

  // The next byte the keyboard controller would put on port 60h: a set-1 scan code, key
  // release with bit 7 set, E0h/E1h prefixes as their own bytes. Empty when none waits.
  virtual std::optional<std::uint8_t> NextScanCode() = 0;

  // Monotonic time in microseconds. The headless backend's clock moves only in SleepUntil.
  virtual std::int64_t NowMicroseconds() = 0;
  // Waits until the time has come, or until a scan code arrives or a stop is requested,
  // whichever is first. Never spins.
  virtual void SleepUntil(std::int64_t microseconds) = 0;
  // True once the user asked the program to stop (window closed, a signal).
  virtual bool StopRequested() = 0;
  // False when no key can ever arrive (no display, no keyboard): the exit prompt is skipped.
  virtual bool KeyboardAttached() { return true; }

  // Standard input and output: whether each is the console (decided once, at start-up), and
  // byte I/O on them. ReadStandardInput returns -1 at the end of the input.
  virtual bool StandardInputIsConsole() = 0;
  virtual bool StandardOutputIsConsole() = 0;
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  virtual void WriteStandardError(std::string_view bytes) = 0;
  virtual int ReadStandardInput() = 0;
};

}  // namespace runtime
