// The title pause with its keyboard and tick hooks, and the per-frame key poll.
#include "runtime/pause_and_keys.h"

#include "runtime/program.h"

namespace runtime {
namespace {

constexpr std::uint8_t kFirstReleaseCode = 0x80;

// The tick hook: counts down an armed pause and ends it when the count is used up.
void TimerTick(PauseState& pause) {
  if (!pause.timerArmed) return;
  if (--pause.ticksLeft == 0) {
    pause.timerArmed = false;
    pause.waiting = false;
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
  pause.hooksInstalled = true;
  pc.Present(Moment::kTitlePause);
  // Keys typed while the title card was drawn reach the buffer before the waiting flag is set,
  // so they do not end the pause.
  pc.TakeKeyboardInput();

  pause.ticksLeft = PauseTicks(seconds);
  pause.timerArmed = pause.ticksLeft != 0;
  pause.waiting = true;
  pause.ticksWaited = 0;

  const std::int64_t firstTick = pc.Ticks();
  std::int64_t lastTick = firstTick;
  for (;;) {
    pc.TakeKeyboardInput();
    const std::int64_t tick = pc.Ticks();
    while (pause.waiting && lastTick < tick) {
      ++lastTick;
      TimerTick(pause);
    }
    pause.ticksWaited = lastTick - firstTick;
    if (!pause.waiting) break;
    pc.Present(Moment::kPauseWait);
    pc.BeforeWaiting();
    pc.host.SleepUntil(pc.TickTime(lastTick + 1));
  }
  pc.ReleaseTitleCard();
}

std::string PollKey(Pc& pc) {
  ++pc.framesPolled;
  pc.Present(Moment::kKeyPoll);
  pc.TakeKeyboardInput();
  if (!pc.inputIsConsole) {
    pc.BeforeWaiting();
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
