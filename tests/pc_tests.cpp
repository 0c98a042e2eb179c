// The PC's frame pacing and tick clock: frames end on their deadlines at the chosen rate, a
// key arriving mid-sleep does not shorten a frame, and unpaced runs never wait.
#include <gtest/gtest.h>

#include "runtime/pc.h"
#include "tests/fake_host.h"

namespace {

runtime::Settings Paced(int framesPerSecond, bool paced = true) {
  runtime::Settings settings;
  settings.framesPerSecond = framesPerSecond;
  settings.paced = paced;
  return settings;
}

TEST(FramePacing, FramesEndOnTheirDeadlines) {
  struct Case {
    int framesPerSecond;
    int frames;
    std::int64_t expectedMicroseconds;
  };
  const Case cases[] = {{70, 70, 1'000'000},
                        {70, 1, 14'285},
                        {35, 7, 200'000},
                        {1000, 264, 264'000},
                        {1, 2, 2'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.framesPerSecond << " fps, " << c.frames << " frames");
    testing_support::FakeHost host;
    runtime::Pc pc(host, Paced(c.framesPerSecond));
    for (int i = 0; i < c.frames; ++i) pc.Present(runtime::Moment::kKeyPoll);
    EXPECT_EQ(host.now, c.expectedMicroseconds);
  }
}

TEST(FramePacing, AKeyDuringTheSleepDoesNotShortenTheFrame) {
  testing_support::FakeHost host;
  host.timedScanCodes.push_back({5'000, 0x1E});
  runtime::Pc pc(host, Paced(70));
  pc.Present(runtime::Moment::kKeyPoll);
  EXPECT_EQ(host.now, 14'285);
  EXPECT_EQ(pc.keyboard.BufferedKeys(), 1) << "the key reached the keyboard";
}

TEST(FramePacing, UnpacedAndOtherMomentsNeverWait) {
  testing_support::FakeHost host;
  runtime::Pc unpaced(host, Paced(70, false));
  for (int i = 0; i < 10; ++i) unpaced.Present(runtime::Moment::kKeyPoll);
  runtime::Pc paced(host, Paced(70));
  paced.Present(runtime::Moment::kTitlePause);
  paced.Present(runtime::Moment::kPauseWait);
  EXPECT_EQ(host.now, 0);
}

TEST(TickClock, EighteenPointTwoTicksPerSecond) {
  testing_support::FakeHost host;
  host.now = 123'456;  // the count starts when the PC is made
  runtime::Pc pc(host, runtime::Settings{});
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},
                                                         {54'925, 0},
                                                         {54'926, 1},
                                                         {1'000'000, 18},
                                                         {1'977'000, 35},
                                                         {1'978'000, 36},
                                                         {3'600'000'000LL, 65'543}};
  for (const auto& [elapsed, ticks] : cases) {
    SCOPED_TRACE(elapsed);
    host.now = 123'456 + elapsed;
    EXPECT_EQ(pc.Ticks(), ticks);
  }
  for (const std::int64_t tick : {1, 36, 65'543}) {
    host.now = pc.TickTime(tick);
    EXPECT_EQ(pc.Ticks(), tick);
    host.now -= 1;
    EXPECT_EQ(pc.Ticks(), tick - 1);
  }
}

}  // namespace
