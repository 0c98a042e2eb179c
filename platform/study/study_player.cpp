// The player's loop: keys first, then the frames that are due, then a wait for the next one
// (or for a key while paused), in slices short enough to see a stop signal.
#include "platform/study/study_player.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace platform::study {
namespace {

// A paused player looks at the console for a stop this often; a key wakes it at once.
constexpr std::int64_t kSliceMicroseconds = 20'000;

// Appends `text` to the status at `used`, as far as it fits.
void Append(std::array<char, 96>& status, std::size_t& used, std::string_view text) {
  const std::size_t room = std::min(text.size(), status.size() - used);
  std::copy_n(text.begin(), room, status.begin() + static_cast<std::ptrdiff_t>(used));
  used += room;
}

void AppendNumber(std::array<char, 96>& status, std::size_t& used, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  Append(status, used,
         std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
}

}  // namespace

StudyPlayer::StudyPlayer(Display& shown, Console& io, const KeptRun& kept,
                         const StudySettings& settings)
    : display(shown),
      console(io),
      run(kept),
      frame(std::clamp<std::int64_t>(settings.startFrame, 0, kept.LastFrame())),
      looping(settings.loop) {}

void StudyPlayer::Show() {
  runtime::Progress progress;
  progress.moment = frame == 0 ? runtime::Moment::kTitlePause : runtime::Moment::kKeyPoll;
  progress.framesPolled = frame;
  display.Present(progress, run.Framebuffer(frame), run.Palette(frame));
  std::size_t used = 0;
  Append(status, used, "frame ");
  AppendNumber(status, used, frame);
  Append(status, used, "/");
  AppendNumber(status, used, run.LastFrame());
  if (frame == 0) Append(status, used, " title card");
  Append(status, used, playing ? ", playing" : ", paused");
  if (looping) Append(status, used, ", loop");
  if (keys.Typing()) {
    Append(status, used, "  go to: ");
    Append(status, used, keys.Typed());
    Append(status, used, "_");
  }
  display.ShowStatus(std::string_view(status.data(), used), frame, run.LastFrame(), playing);
}

void StudyPlayer::GoTo(std::int64_t target) {
  frame = std::clamp<std::int64_t>(target, 0, run.LastFrame());
}

void StudyPlayer::Apply(const StudyCommand& command, std::int64_t now) {
  switch (command.action) {
    case StudyAction::kTogglePlay:
      playing = !playing;
      // Play at the end starts again from the title card.
      if (playing && frame == run.LastFrame() && !looping) frame = 0;
      nextAt = now + run.DurationMicroseconds(frame);
      break;
    case StudyAction::kStep:
      playing = false;
      GoTo(frame + command.amount);
      break;
    case StudyAction::kGoTo:
      playing = false;
      GoTo(command.amount);
      break;
    case StudyAction::kToggleLoop:
      looping = !looping;
      break;
    case StudyAction::kQuit:
      quit = true;
      return;
    case StudyAction::kTyping:
      break;
  }
  Show();
}

void StudyPlayer::Advance(std::int64_t now) {
  if (!playing || now < nextAt) return;
  // A player that fell behind (a slow terminal, a stopped process) does not race to catch up.
  if (now - nextAt > run.DurationMicroseconds(frame)) nextAt = now;
  if (frame < run.LastFrame()) {
    ++frame;
  } else if (looping) {
    frame = 0;
  }
  // Without the loop, the last frame ends the play there.
  if (frame == run.LastFrame() && !looping) playing = false;
  nextAt += run.DurationMicroseconds(frame);
  Show();
}

void StudyPlayer::Feed(std::uint8_t scanCode) {
  const std::optional<StudyCommand> command = keys.Feed(scanCode);
  if (!command) return;
  const std::int64_t start = display.NowMicroseconds();
  const std::int64_t before = frame;
  Apply(*command, start);
  if (quit || frame == before) return;
  // A waiting display draws at once when the time has come: the seek's picture goes out now.
  display.SleepUntil(start);
  const std::int64_t took = display.NowMicroseconds() - start;
  worstSeek = std::max(worstSeek, took);
  if (seeks < static_cast<std::int64_t>(kKeptSeekTimes))
    seekTimes[static_cast<std::size_t>(seeks)] = took;
  ++seeks;
}

std::int64_t StudyPlayer::MedianSeekMicroseconds() const {
  const std::size_t kept = std::min(static_cast<std::size_t>(seeks), kKeptSeekTimes);
  if (kept == 0) return 0;
  std::array<std::int64_t, kKeptSeekTimes> sorted = seekTimes;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(kept / 2),
                   sorted.begin() + static_cast<std::ptrdiff_t>(kept));
  return sorted[kept / 2];
}

bool StudyPlayer::Run() {
  std::string failure;
  if (!display.EnterGraphicsMode(failure)) {
    console.WriteStandardError("vgaintro: " + failure + "\n");
    return false;
  }
  Show();
  while (!quit && !display.CloseRequested() && !console.StopRequested()) {
    while (const std::optional<std::uint8_t> scanCode = display.NextScanCode()) {
      Feed(*scanCode);
      if (quit) break;
    }
    if (quit) break;
    const std::int64_t now = display.NowMicroseconds();
    Advance(now);
    const std::int64_t slice = now + kSliceMicroseconds;
    display.SleepUntil(playing ? std::min(nextAt, slice) : slice);
  }
  display.RestoreStartMode();
  return true;
}

}  // namespace platform::study
