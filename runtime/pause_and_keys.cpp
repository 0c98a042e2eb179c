// The title pause with its keyboard and tick hooks, the per-frame key poll, and the delivery
// of scripted keys, which enter through the same keyboard hook as the host's own scan codes.
#include "runtime/pause_and_keys.h"

#include <algorithm>
#include <limits>

#include "runtime/program.h"

namespace runtime {
namespace {

// One tick lasts 65,536 / 1,193,182 s.
constexpr std::int64_t kTickMicrosecondsNumerator = 65'536LL * 1'000'000;
constexpr std::int64_t kTickMicrosecondsDenominator = 1'193'182;
constexpr std::uint8_t kFirstReleaseCode = 0x80;

// Microseconds from the start of the tick count to the first moment at which Pc::Ticks() reads
// `tick`.
std::int64_t TickStart(std::int64_t tick) {
  return (tick * kTickMicrosecondsNumerator + kTickMicrosecondsDenominator - 1) / kTickMicrosecondsDenominator;
}

// Where the ticks fall on the host clock. Pc counts ticks from a moment the pause is not told,
// so the pause works it out: each reading of clock and tick count narrows the range that
// moment can lie in, and a wake-up aimed at the middle of the range halves it. After a few
// wake-ups in the first tick the range is one microsecond and every sleep ends on a tick.
class TickPhase {
 public:
  // The clock read `before`, then the tick count `tick`, then the clock `after`.
  void Note(std::int64_t before, std::int64_t tick, std::int64_t after) {
    earliestOrigin = std::max(earliestOrigin, before - TickStart(tick + 1) + 1);
    latestOrigin = std::min(latestOrigin, after - TickStart(tick));
  }
  // When the tick after `tick` comes, as far as it is known yet.
  std::int64_t NextTickTime(std::int64_t tick) const {
    return earliestOrigin + (latestOrigin - earliestOrigin) / 2 + TickStart(tick + 1);
  }

 private:
  std::int64_t earliestOrigin = std::numeric_limits<std::int64_t>::min();
  std::int64_t latestOrigin = std::numeric_limits<std::int64_t>::max();
};

// The tick hook: counts down an armed pause and ends it when the count is used up.
void TimerTick(PauseState& pause) {
  if (!pause.timerArmed) return;
  if (--pause.ticksLeft == 0) {
    pause.timerArmed = false;
    pause.waiting = false;
  }
}

void Deliver(Pc& pc, const ScriptedKey& key) {
  for (const std::uint8_t code : key.scanCodes) KeyboardInterrupt(pc, code);
}

// Delivers the scripted keys of one kind whose moment lies in (after, upTo].
void DeliverScripted(Pc& pc, ScriptedKey::When when, std::int64_t after, std::int64_t upTo) {
  for (const ScriptedKey& key : pc.settings.presses) {
    if (key.when == when && key.at > after && key.at <= upTo) Deliver(pc, key);
  }
}

}  // namespace

void KeyboardInterrupt(Pc& pc, std::uint8_t code) {
  PauseState& pause = pc.pause;
  if (pause.hooksInstalled) {
    // Any press ends a waiting pause; the byte still goes on to the BIOS, so the key is kept.
    if (pause.waiting && code < kFirstReleaseCode) {
      pause.waiting = false;
      pause.timerArmed = false;
    }
    if (pc.keyboard.TakeBreakKey(code)) return;
  }
  pc.keyboard.ReceiveScanCode(code);
}

std::uint32_t PauseTicks(std::int32_t seconds) {
  if (seconds < 1 || seconds > 131071) return 0;
  const auto s = static_cast<std::uint32_t>(seconds);
  return 18 * s + s / 5 + ((s % 5 == 3 || s % 5 == 4) ? 1 : 0);
}

void Pause(Pc& pc, std::int32_t seconds) {
  PauseState& pause = pc.pause;
  const bool titlePause = !pause.hooksInstalled;
  pause.hooksInstalled = true;
  pc.Present(Moment::kTitlePause);
  // Keys typed while the title card was drawn reach the buffer before the waiting flag is set,
  // so they do not end the pause.
  pc.TakeKeyboardInput();
  if (titlePause) DeliverScripted(pc, ScriptedKey::When::kTitle, -1, 0);

  pause.ticksLeft = PauseTicks(seconds);
  pause.timerArmed = pause.ticksLeft != 0;
  pause.waiting = true;

  TickPhase phase;
  const std::int64_t before = pc.host.NowMicroseconds();
  const std::int64_t firstTick = pc.Ticks();
  phase.Note(before, firstTick, pc.host.NowMicroseconds());
  std::int64_t lastTick = firstTick;
  std::int64_t scriptedThrough = -1;  // ticks into the pause whose scripted keys are delivered
  for (;;) {
    pc.TakeKeyboardInput();
    const std::int64_t readBefore = pc.host.NowMicroseconds();
    const std::int64_t tick = pc.Ticks();
    phase.Note(readBefore, tick, pc.host.NowMicroseconds());
    while (pause.waiting && lastTick < tick) {
      ++lastTick;
      TimerTick(pause);
    }
    if (titlePause && pause.waiting) {
      DeliverScripted(pc, ScriptedKey::When::kPauseTick, scriptedThrough, lastTick - firstTick);
      scriptedThrough = lastTick - firstTick;
    }
    if (!pause.waiting) break;
    pc.Present(Moment::kPauseWait);
    pc.host.SleepUntil(phase.NextTickTime(lastTick));
  }
}

std::string PollKey(Pc& pc) {
  ++pc.framesPolled;
  pc.Present(Moment::kKeyPoll);
  pc.TakeKeyboardInput();
  DeliverScripted(pc, ScriptedKey::When::kFrame, pc.framesPolled - 1, pc.framesPolled);
  if (!pc.inputIsConsole) {
    const int byte = pc.host.ReadStandardInput();
    if (byte < 0) EndProgram(pc);
    return std::string(1, static_cast<char>(byte));
  }
  const auto key = pc.keyboard.ReadKey();
  if (!key) return {};
  const auto character = static_cast<std::uint8_t>(*key & 0xFF);
  if (character == 0x00 || character == 0xE0) return {'\0', static_cast<char>(*key >> 8)};
  return std::string(1, static_cast<char>(character));
}

}  // namespace runtime
