// Presenting pictures with the frame pacing, the BIOS tick, and feeding the keyboard.
#include "runtime/pc.h"

#include "runtime/pause_and_keys.h"
#include "runtime/run_error.h"

namespace runtime {
namespace {

// One BIOS tick lasts 65,536 / 1,193,182 s: in microseconds, this numerator over that
// denominator.
constexpr std::int64_t kTickNumerator = 65'536LL * 1'000'000;
constexpr std::int64_t kTickDenominator = 1'193'182;

// The end of frame `frames` counted from the start of the first, in whole microseconds.
std::int64_t FrameEnd(std::int64_t frames, int framesPerSecond) {
  return frames * 1'000'000 / framesPerSecond;
}

}  // namespace

Pc::Pc(Host& runHost, Settings runSettings)
    : host(runHost), settings(std::move(runSettings)), screen(runHost) {
  startMicroseconds = host.NowMicroseconds();
}

void Pc::Present(Moment moment) {
  if (moment == Moment::kKeyPoll && settings.paced && settings.framesPerSecond > 0) {
    // Deadlines are counted from the first frame, so sleeping late once does not shift the
    // frames after it.
    const std::int64_t now = host.NowMicroseconds();
    if (pacingStart < 0) pacingStart = now;
    ++pacedFrames;
    const std::int64_t deadline = pacingStart + FrameEnd(pacedFrames, settings.framesPerSecond);
    if (deadline > now) {
      BeforeWaiting();
      // A key arriving wakes the host early: it goes to the keyboard, and the frame still
      // waits for its deadline.
      do {
        host.SleepUntil(deadline);
        DrainScanCodes();
      } while (host.NowMicroseconds() < deadline && !host.StopRequested());
    } else if (now - deadline > 250'000) {
      // Far behind (the window was dragged, the machine stalled): start counting afresh.
      pacingStart = now;
      pacedFrames = 0;
    }
  }
  if (moment == Moment::kTitlePause) {
    ReleaseTitleCard();
    titleShownAt = host.NowMicroseconds();
  } else if (moment == Moment::kKeyPoll) {
    HandOver(framesPolled, FrameDuration(framesPolled));
  }
  Progress progress;
  progress.moment = moment;
  progress.pauseTicks = moment == Moment::kPauseWait ? pause.ticksWaited : 0;
  progress.framesPolled = framesPolled;
  host.Present(progress, screen.Framebuffer(), screen.Palette());
}

void Pc::ReleaseTitleCard() {
  if (titleShownAt < 0) return;
  const std::int64_t duration = host.NowMicroseconds() - titleShownAt;
  titleShownAt = -1;
  HandOver(0, duration);
}

void Pc::BeforeWaiting() {
  for (PictureSink* sink : settings.sinks) sink->WriteKept();
}

void Pc::HandOver(std::int64_t frame, std::int64_t duration) {
  for (PictureSink* sink : settings.sinks)
    sink->Take(frame, screen.Framebuffer(), screen.Palette(), duration);
}

std::int64_t Pc::FrameDuration(std::int64_t frame) const {
  if (settings.framesPerSecond <= 0 || frame < 1) return 0;
  return FrameEnd(frame, settings.framesPerSecond) - FrameEnd(frame - 1, settings.framesPerSecond);
}

std::int64_t Pc::Ticks() {
  const std::int64_t elapsed = host.NowMicroseconds() - startMicroseconds;
  return elapsed * kTickDenominator / kTickNumerator;
}

std::int64_t Pc::TickTime(std::int64_t tick) const {
  // The smallest elapsed time whose tick count reaches `tick`.
  return startMicroseconds + (tick * kTickNumerator + kTickDenominator - 1) / kTickDenominator;
}

void Pc::TakeKeyboardInput() {
  if (host.StopRequested()) throw ProgramEnd{};
  DrainScanCodes();
}

void Pc::DrainScanCodes() {
  while (const auto code = host.NextScanCode()) KeyboardInterrupt(*this, *code);
}

}  // namespace runtime
