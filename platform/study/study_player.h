// Study mode's player: shows the kept pictures of a run through a display, paused or playing
// at the run's own pace, stepping both ways and seeking at once, with the frame counter beside
// the picture (Display::ShowStatus), never in it. Nothing is computed or allocated per frame
// or per seek: a seek hands a kept picture to the display.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/study/kept_run.h"
#include "platform/study/study_keys.h"

namespace platform::study {

struct StudySettings {
  std::int64_t startFrame = 0;  // opens paused here (past the run's end: at its last frame)
  bool loop = false;            // playing past the last frame goes on from the title card
};

class StudyPlayer {
 public:
  // None of them is owned; all outlive the player.
  StudyPlayer(Display& display, Console& console, const KeptRun& run,
              const StudySettings& settings);

  // Enters the graphics mode, shows the start frame paused and answers the keys until Esc or Q,
  // the display's close or a stop signal, then puts the display back. False when the display
  // could not be entered (its reason written to standard error).
  bool Run();

  // Carries out one command at `now` (the display's clock) and shows the frame it leads to.
  void Apply(const StudyCommand& command, std::int64_t now);
  // Plays on: shows the frames whose time has come by `now`.
  void Advance(std::int64_t now);

  std::int64_t Frame() const { return frame; }
  bool Playing() const { return playing; }
  bool Looping() const { return looping; }
  bool QuitRequested() const { return quit; }
  // The longest a key took to have its picture handed to the display and drawn, the median of
  // the first kKeptSeekTimes, and how many such seeks there were.
  std::int64_t WorstSeekMicroseconds() const { return worstSeek; }
  std::int64_t MedianSeekMicroseconds() const;
  std::int64_t Seeks() const { return seeks; }

 private:
  void GoTo(std::int64_t target);
  // Hands the frame to the display with its status line.
  void Show();
  void Feed(std::uint8_t scanCode);

  Display& display;
  Console& console;
  const KeptRun& run;
  StudyKeys keys;
  std::int64_t frame = 0;
  bool playing = false;
  bool looping = false;
  bool quit = false;
  std::int64_t nextAt = 0;  // playing: when the frame after this one is due
  static constexpr std::size_t kKeptSeekTimes = 1024;
  std::int64_t worstSeek = 0;
  std::int64_t seeks = 0;
  std::array<std::int64_t, kKeptSeekTimes> seekTimes{};
  std::array<char, 96> status{};
};

}  // namespace platform::study
