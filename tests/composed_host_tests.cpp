// The host made of a display and a console: a stop requested at the console ends a long sleep
// of the display within one slice, and the slices add up to the same wake-up time as one sleep.
// What a display says it needs reaches the program through the scripted keys around it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/composed_host.h"
#include "platform/headless.h"
#include "platform/key_script.h"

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

// A display on the terminal, with a console of its own for the run to write through.
class TerminalLikeDisplay : public platform::Headless {
 public:
  bool ShowsPictures() const override { return true; }
  bool DrawsOnTheTerminal() const override { return true; }
  platform::Console& ConsoleBeside(platform::Console&) override { return own; }

  SignalledConsole own;
};

TEST(ScriptedKeys, AnswerForTheirDisplayWhatItNeeds) {
  platform::Headless headless;
  TerminalLikeDisplay terminal;
  struct Case {
    const char* name;
    platform::Display& display;
  };
  for (const Case& c : {Case{"headless", headless}, Case{"terminal", terminal}}) {
    SCOPED_TRACE(c.name);
    SignalledConsole process;
    platform::KeyScript keys(c.display, {});
    EXPECT_EQ(keys.ShowsPictures(), c.display.ShowsPictures());
    EXPECT_EQ(keys.DrawsOnTheTerminal(), c.display.DrawsOnTheTerminal());
    EXPECT_EQ(&keys.ConsoleBeside(process), &c.display.ConsoleBeside(process));
  }
  // The two answer differently, so a wrapper that answered for itself would be caught.
  SignalledConsole process;
  EXPECT_NE(headless.ShowsPictures(), terminal.ShowsPictures());
  EXPECT_NE(&headless.ConsoleBeside(process), &terminal.ConsoleBeside(process));
}

}  // namespace
