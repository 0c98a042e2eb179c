// The PC as the intro sees it: its host, screen, random source, keyboard and timer, and the
// settings of the run. One lives for the whole run; tests make a fresh one per case.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/host.h"
#include "runtime/keyboard.h"
#include "runtime/numeric.h"
#include "runtime/picture_sink.h"
#include "runtime/random_source.h"
#include "runtime/screen.h"

namespace runtime {

struct Settings {
  // Frames per second when paced (the end of each frame waits for its deadline); unpaced
  // runs never wait.
  int framesPerSecond = 70;
  bool paced = true;
  // Every frame computed by the plain arithmetic, without the tables the intro builds at its
  // start: the path the benchmark and the exactness tests compare the fast one with.
  bool referencePath = false;
  // Receivers of the title card and of every frame; not owned.
  std::vector<PictureSink*> sinks;
};

// The state of the title pause and of the keyboard and tick hooks it installs.
struct PauseState {
  bool hooksInstalled = false;
  bool waiting = false;
  bool timerArmed = false;
  std::uint32_t ticksLeft = 0;
  // Ticks counted since the pause began.
  std::int64_t ticksWaited = 0;
};

class Pc {
 public:
  Pc(Host& host, Settings settings);

  // Hands the picture to the host; at the end of a frame first waits for the frame's deadline
  // and hands the frame to the sinks. The title card is held from its pause's start until
  // ReleaseTitleCard, when its time on the screen is known.
  void Present(Moment moment);
  // Hands a held title card to the sinks with the time since it was shown; nothing when none
  // is held. Called when the pause ends, and at the end of a run that stopped during it.
  void ReleaseTitleCard();
  // How long frame `frame` (from 1) stays on the screen at the run's frame rate: the frame
  // periods in whole microseconds, rounded so that they add up to the exact run time.
  std::int64_t FrameDuration(std::int64_t frame) const;
  // The 18.2 Hz BIOS tick count (1,193,182 / 65,536 per second) since the run began.
  std::int64_t Ticks();
  // The host time at which Ticks() first reads `tick`; the pause sleeps until the next one.
  std::int64_t TickTime(std::int64_t tick) const;
  // Lets every sink finish the work it has kept back; called before the run waits.
  void BeforeWaiting();
  // Moves every scan code the host has into the keyboard (through the pause's hook once it is
  // installed). Throws ProgramEnd when the user asked to stop.
  void TakeKeyboardInput();

  Host& host;
  Settings settings;
  Screen screen;
  RandomSource random;
  // The run's memo of powers (the ring card's squared radii).
  PowerMemo powers;
  Keyboard keyboard;
  PauseState pause;
  // Recorded once at start-up: whether standard input and output are the console.
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  // Frames whose key poll has begun; hosts see it with every picture.
  std::int64_t framesPolled = 0;
  // Error being reported; 0 while none is.
  std::uint16_t runErrorCode = 0;

 private:
  void DrainScanCodes();
  // Gives the picture on the screen to every sink, with the lines written since the last one.
  void HandOver(std::int64_t frame, std::int64_t duration);

  std::int64_t startMicroseconds = 0;
  std::int64_t titleShownAt = -1;  // host time the held title card was shown; -1: none held
  std::int64_t pacingStart = -1;
  std::int64_t pacedFrames = 0;
};

}  // namespace runtime
