// Placeholder pause and key poll: the pause waits its ticks, the poll takes a buffered key.
#include "runtime/pause_and_keys.h"

#include "runtime/run_error.h"

namespace runtime {

void KeyboardInterrupt(Pc& pc, std::uint8_t code) { pc.keyboard.ReceiveScanCode(code); }

std::uint32_t PauseTicks(std::int32_t seconds) {
  if (seconds < 1 || seconds > 131071) return 0;
  const std::uint32_t s = static_cast<std::uint32_t>(seconds);
  return 18 * s + s / 5 + ((s % 5 == 3 || s % 5 == 4) ? 1 : 0);
}

void Pause(Pc& pc, std::int32_t seconds) {
  pc.Present(Moment::kTitlePause);
  const std::int64_t end = pc.Ticks() + PauseTicks(seconds);
  while (pc.Ticks() < end) {
    pc.TakeKeyboardInput();
    pc.Present(Moment::kPauseWait);
    const std::int64_t nextTick = (pc.Ticks() + 1) * 65'536LL * 1'000'000 / 1'193'182 + 1;
    pc.host.SleepUntil(nextTick);
  }
}

std::string PollKey(Pc& pc) {
  ++pc.framesPolled;
  pc.Present(Moment::kKeyPoll);
  pc.TakeKeyboardInput();
  const auto key = pc.keyboard.ReadKey();
  if (!key) return {};
  return std::string(1, static_cast<char>(*key & 0xFF));
}

}  // namespace runtime
