// The host made of a display and a console: a stop requested at the console ends a long sleep
// of the display within one slice, and the slices add up to the same wake-up time as one sleep.
#include <gtest/gtest.h>

#include <vector>

#include "platform/composed_host.h"
#include "platform/headless.h"

namespace {

// The headless display with its own clock, recording each sleep it is asked for; a key may
// wake it at a set time.
class SleepingDisplay : public platform::Headless {
 public:
  std::int64_t NowMicroseconds() override { return now; }
  void SleepUntil(std::int64_t microseconds) override {
    sleeps.push_back(microseconds - now);
    now = keyAt > now && keyAt < microseconds ? keyAt : std::max(now, microseconds);
  }

  std::int64_t now = 0;
  std::int64_t keyAt = -1;
  std::vector<std::int64_t> sleeps;
};

// A console whose stop signal arrives after a number of looks at it.
class SignalledConsole : public platform::Console {
 public:
  bool StandardInputIsConsole() override { return true; }
  bool StandardOutputIsConsole() override { return true; }
  void WriteStandardOutput(std::string_view) override {}
  void WriteStandardError(std::string_view) override {}
  int ReadStandardInput() override { return -1; }
  bool StopRequested() override { return ++looks > stopAfterLooks; }

  int looks = 0;
  int stopAfterLooks = 1 << 30;
};

TEST(ComposedHost, AStopEndsALongSleepWithinOneSlice) {
  SleepingDisplay display;
  SignalledConsole console;
  platform::ComposedHost host(display, console);

  host.SleepUntil(1'000'000);  // a frame at --fps=1, undisturbed
  EXPECT_EQ(display.now, 1'000'000);
  for (const std::int64_t sleep : display.sleeps) EXPECT_LE(sleep, 20'000);

  console.looks = 0;
  console.stopAfterLooks = 3;  // the signal comes during the third slice
  display.sleeps.clear();
  host.SleepUntil(2'000'000);
  EXPECT_EQ(display.sleeps.size(), 3u);
  EXPECT_EQ(display.now, 1'060'000);

  console.stopAfterLooks = 1 << 30;
  display.keyAt = display.now + 5'000;  // a key wakes the display inside the first slice
  display.sleeps.clear();
  host.SleepUntil(3'000'000);
  EXPECT_EQ(display.now, display.keyAt);
  EXPECT_EQ(display.sleeps.size(), 1u);
}

}  // namespace
