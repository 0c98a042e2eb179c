// Start-up and exit: the run-time error report and where it goes, the key prompt and when it
// is skipped, the exit statuses, and the display put back on every path.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <regex>

#include "runtime/numeric.h"
#include "runtime/pause_and_keys.h"
#include "runtime/picture_sink.h"
#include "runtime/program.h"
#include "runtime/run_error.h"
#include "tests/fake_host.h"

namespace {

using testing_support::FakeHost;

constexpr std::int64_t kSecond = 1'000'000;

int RunProgram(FakeHost& host, void (*intro)(runtime::Pc&)) {
  return runtime::StartProgram(host, runtime::Settings{}, intro);
}

// Intros that fail in different places.
void OverflowInTheScene(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  runtime::RoundToInt16(40000);
}
void OverflowWithAKeyBuffered(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  pc.keyboard.ReceiveScanCode(0x1E);  // 'a' typed before the prompt
  pc.keyboard.ReceiveScanCode(0x9E);
  runtime::RaiseRunError(runtime::kOverflow);
}
void NoGraphicsMode(runtime::Pc& pc) { pc.screen.SetScreenMode(13); }
void UnknownError(runtime::Pc&) { runtime::RaiseRunError(99); }
void StartupError(runtime::Pc&) { runtime::RaiseRunError(runtime::kStartupOutOfMemory); }
void NormalEnd(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  runtime::EndProgram(pc);
}
void LostOutput(runtime::Pc&) {
  throw runtime::OutputFailure("cannot write frame 'x/frame-0001.png': No space left on device");
}

const std::regex kReport("\r\nOverflow in module INTRO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

// Where the report goes and whether the key prompt waits: Enter arrives 3 s after the error.
TEST(RunErrorReport, PromptAndStreamFollowTheConsole) {
  struct Case {
    const char* what;
    void (*intro)(runtime::Pc&);
    bool outputIsConsole, inputIsConsole, keyboardAttached, stop;
    bool reportOnStandardOutput;  // else on standard error
    bool prompts;                 // shows the prompt
    bool waitsForTheKey;          // until Enter, not for the key typed before the prompt
  };
  const Case cases[] = {
      {"on the console", OverflowWithAKeyBuffered, true, true, true, false, false, true, true},
      {"output redirected", OverflowInTheScene, false, true, true, false, true, false, false},
      {"input redirected", OverflowInTheScene, true, false, true, false, false, false, false},
      {"no keyboard", OverflowInTheScene, true, true, false, false, false, false, false},
      {"a stop request", OverflowInTheScene, true, true, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.outputIsConsole = c.outputIsConsole;
    host.inputIsConsole = c.inputIsConsole;
    host.keyboardAttached = c.keyboardAttached;
    host.stop = c.stop;
    host.timedScanCodes.push_back({3 * kSecond, 0x1C});
    host.timedScanCodes.push_back({3 * kSecond + 1000, 0x9C});
    EXPECT_EQ(RunProgram(host, c.intro), 1);
    const std::string& report = c.reportOnStandardOutput ? host.standardOutput : host.standardError;
    const std::string& other = c.reportOnStandardOutput ? host.standardError : host.standardOutput;
    EXPECT_TRUE(std::regex_match(report, kReport)) << report;
    EXPECT_EQ(other, "");
    EXPECT_EQ(std::count(host.moments.begin(), host.moments.end(), runtime::Moment::kPrompt) > 0,
              c.prompts);
    if (c.waitsForTheKey) {
      EXPECT_GE(host.now, 3 * kSecond);
      EXPECT_LT(host.now, 4 * kSecond);
    } else {
      EXPECT_EQ(host.now, 0) << "no wait for a key";
    }
    EXPECT_EQ(host.restores, 1);
  }
}

TEST(RunErrorReport, MessagesAndForms) {
  struct Case {
    void (*intro)(runtime::Pc&);
    std::string pattern;
  };
  const Case cases[] = {
      {NoGraphicsMode,
       "\r\nIllegal function call in module INTRO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"},
      {UnknownError,
       "\r\nUnprintable error in module INTRO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"},
      {StartupError, "\r\nOut of memory\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    FakeHost host;
    host.graphicsAvailable = false;
    host.outputIsConsole = false;
    EXPECT_EQ(RunProgram(host, c.intro), 1);
    EXPECT_TRUE(std::regex_match(host.standardOutput, std::regex(c.pattern)))
        << host.standardOutput;
  }
}

TEST(RunErrorReport, TheAddressNamesTheCallSite) {
  const auto here = std::source_location::current();
  const auto nextLine = std::source_location::current();
  const std::string address = runtime::RunErrorAddress(here);
  ASSERT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << address;
  // The segment is the file's name alone (FNV-1a of "program_tests.cpp" folded to 16 bits),
  // whatever the directory and the machine; the offset is the line.
  char line[5];
  std::snprintf(line, sizeof line, "%04X", here.line());
  EXPECT_EQ(address, std::string("DCB9:") + line);
  std::snprintf(line, sizeof line, "%04X", here.line() + 1);
  EXPECT_EQ(runtime::RunErrorAddress(nextLine), std::string("DCB9:") + line);
}

TEST(ProgramExit, NormalEndIsQuietAndRestoresTheDisplay) {
  FakeHost host;
  EXPECT_EQ(RunProgram(host, NormalEnd), 0);
  EXPECT_EQ(host.standardOutput, "");
  EXPECT_EQ(host.standardError, "");
  EXPECT_EQ(host.restores, 1);
}

TEST(ProgramExit, LostOutputEndsWithStatusTwoAndAMessage) {
  FakeHost host;
  EXPECT_EQ(RunProgram(host, LostOutput), 2);
  EXPECT_EQ(host.standardError,
            "vgaintro: cannot write frame 'x/frame-0001.png': No space left on device\n");
  EXPECT_EQ(host.restores, 1);
}

}  // namespace

namespace {

#ifdef INTRO_NUMBER_UNIT_X87
std::uint16_t controlWordSeenByTheIntro = 0;

void RecordControlWord(runtime::Pc&) {
  controlWordSeenByTheIntro = runtime::FloatingPointControlWord();
}
#endif

TEST(ProgramExit, StartUpSetsTheFloatingPointModeWhateverItWas) {
#ifdef INTRO_NUMBER_UNIT_X87
  // 53-bit precision, rounding toward minus infinity: what another runtime might leave behind.
  const std::uint16_t foreign = 0x067F;
  asm volatile("fldcw %0" : : "m"(foreign));
  FakeHost host;
  EXPECT_EQ(RunProgram(host, RecordControlWord), 0);
  EXPECT_EQ(controlWordSeenByTheIntro & 0x0F00, 0x0300) << "64-bit precision, round to nearest";
  ASSERT_TRUE(runtime::SetFloatingPointMode());
#else
  GTEST_SKIP() << "the arithmetic is not done by the x87 unit";
#endif
}

#if defined(_WIN32) && defined(INTRO_NUMBER_UNIT_X87)
// A thread the Windows API makes (as SDL makes its own) starts at 53-bit precision; a program
// started there must still compute at 64.
TEST(ProgramExit, AWindowsThreadStartsAt53BitsAndTheProgramSetsItsMode) {
  struct Seen {
    std::uint16_t atStart = 0;
    int status = -1;
  } seen;
  const auto body = [](void* argument) -> DWORD {
    auto& result = *static_cast<Seen*>(argument);
    result.atStart = runtime::FloatingPointControlWord();
    FakeHost host;
    result.status = RunProgram(host, RecordControlWord);
    return 0;
  };
  controlWordSeenByTheIntro = 0;
  const HANDLE thread = ::CreateThread(nullptr, 0, body, &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  EXPECT_EQ(seen.atStart & 0x0300, 0x0200) << "Windows' own start: 53-bit precision";
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(controlWordSeenByTheIntro & 0x0F00, 0x0300) << "64-bit precision, round to nearest";
}
#endif

}  // namespace

namespace {

// The time of each picture, and the Finish on every way a run ends.
class RecordingSink : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView, runtime::PaletteView,
            std::int64_t duration) override {
    EXPECT_EQ(finishes, 0) << "a picture after Finish";
    taken.push_back({frame, duration});
    if (frame == failAtFrame)
      throw runtime::OutputFailure("cannot keep frame " + std::to_string(frame));
  }
  void Finish() override {
    ++finishes;
    if (failFinish) throw runtime::OutputFailure("cannot finish the log");
  }

  std::vector<std::pair<std::int64_t, std::int64_t>> taken;  // frame, microseconds on screen
  int finishes = 0;
  std::int64_t failAtFrame = -1;
  bool failFinish = false;
};

// A host whose stop request comes at a set time.
class StoppingHost : public FakeHost {
 public:
  bool StopRequested() override { return stopAt >= 0 && now >= stopAt; }
  std::int64_t stopAt = -1;
};

// The time at which the BIOS tick count first reaches `ticks`, for a run that began at 0.
constexpr std::int64_t TickTime(std::int64_t ticks) {
  return (ticks * 65'536'000'000 + 1'193'181) / 1'193'182;
}

void TitleAndThreeFrames(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  runtime::Pause(pc, 2);
  for (int frame = 0; frame < 3; ++frame) runtime::PollKey(pc);
  runtime::EndProgram(pc);
}
void TitleAndAnError(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  runtime::Pause(pc, 2);
  runtime::PollKey(pc);
  runtime::RaiseRunError(runtime::kOverflow);
}

int RunWithSinks(FakeHost& host, std::vector<runtime::PictureSink*> sinks,
                 void (*intro)(runtime::Pc&), int framesPerSecond = 70) {
  runtime::Settings settings;
  settings.framesPerSecond = framesPerSecond;
  settings.sinks = std::move(sinks);
  return runtime::StartProgram(host, settings, intro);
}

TEST(PictureTimes, TheTitleCardForItsPauseAndEachFrameForOnePeriod) {
  struct Case {
    const char* name;
    int framesPerSecond;
    std::int64_t keyAt;  // a key press ends the pause then; -1 for none
    std::int64_t titleDuration;
    std::vector<std::int64_t> frameDurations;
  };
  const Case cases[] = {
      {"36 ticks at 70 fps", 70, -1, TickTime(36), {14'285, 14'286, 14'286}},
      {"a key after half a second", 70, 500'000, 500'000, {14'285, 14'286, 14'286}},
      {"36 ticks at 3 fps", 3, -1, TickTime(36), {333'333, 333'333, 333'334}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.outputIsConsole = false;  // the error report, if any, goes nowhere visible
    if (c.keyAt >= 0) host.timedScanCodes.push_back({c.keyAt, 0x2A});  // Shift: ends the pause only
    RecordingSink sink;
    EXPECT_EQ(RunWithSinks(host, {&sink}, TitleAndThreeFrames, c.framesPerSecond), 0);
    ASSERT_EQ(sink.taken.size(), 4u);
    EXPECT_EQ(sink.taken[0], std::make_pair(std::int64_t{0}, c.titleDuration));
    for (std::size_t frame = 1; frame <= 3; ++frame) {
      EXPECT_EQ(sink.taken[frame],
                std::make_pair(static_cast<std::int64_t>(frame), c.frameDurations[frame - 1]));
    }
    EXPECT_EQ(sink.finishes, 1);
  }
}

TEST(PictureTimes, FramePeriodsAddUpToTheExactRunTime) {
  testing_support::FakeHost host;
  runtime::Settings settings;
  settings.framesPerSecond = 70;
  runtime::Pc pc(host, settings);
  std::int64_t total = 0;
  for (std::int64_t frame = 1; frame <= 264; ++frame) total += pc.FrameDuration(frame);
  EXPECT_EQ(total, 264'000'000 / 70);
  std::int64_t second = 0;
  for (std::int64_t frame = 1; frame <= 70; ++frame) second += pc.FrameDuration(frame);
  EXPECT_EQ(second, 1'000'000);
}

TEST(PictureSinks, AreFinishedOnceOnEveryEnd) {
  struct Case {
    const char* name;
    void (*intro)(runtime::Pc&);
    std::int64_t stopAt;  // host time of a stop request; -1 for none
    std::int64_t failAtFrame;
    int status;
    std::size_t pictures;
  };
  const Case cases[] = {
      {"normal end", TitleAndThreeFrames, -1, -1, 0, 4},
      {"run-time error", TitleAndAnError, -1, -1, 1, 2},
      {"start-up error", StartupError, -1, -1, 1, 0},
      {"stop during the title pause", TitleAndThreeFrames, 700'000, -1, 0, 1},
      {"stop during frame 2", TitleAndThreeFrames, TickTime(36) + 20'000, -1, 0, 3},
      {"an output that failed", TitleAndThreeFrames, -1, 2, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoppingHost host;
    host.outputIsConsole = false;
    host.stopAt = c.stopAt;
    RecordingSink failing, other;
    failing.failAtFrame = c.failAtFrame;
    EXPECT_EQ(RunWithSinks(host, {&failing, &other}, c.intro), c.status);
    EXPECT_EQ(failing.finishes, 1);
    EXPECT_EQ(other.finishes, 1);
    EXPECT_EQ(failing.taken.size(), c.pictures);
    EXPECT_EQ(host.restores, 1);
  }
}

TEST(PictureSinks, ARunStoppedDuringThePauseStillHandsOverTheTitleCardWithItsTime) {
  StoppingHost host;
  host.stopAt = 700'000;
  RecordingSink sink;
  EXPECT_EQ(RunWithSinks(host, {&sink}, TitleAndThreeFrames), 0);
  ASSERT_EQ(sink.taken.size(), 1u);
  EXPECT_EQ(sink.taken[0].first, 0);
  // The pause sleeps from tick to tick, so the stop is seen at the first tick after it.
  EXPECT_GE(sink.taken[0].second, 700'000);
  EXPECT_LE(sink.taken[0].second, TickTime(13));
}

TEST(PictureSinks, AFinishThatFailsIsReportedAndEndsWithStatusTwo) {
  struct Case {
    const char* name;
    void (*intro)(runtime::Pc&);
    int status;
  };
  const Case cases[] = {{"after a normal end", TitleAndThreeFrames, 2},
                        {"after a run-time error", TitleAndAnError, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.outputIsConsole = false;
    RecordingSink failing, other;
    failing.failFinish = true;
    EXPECT_EQ(RunWithSinks(host, {&failing, &other}, c.intro), c.status);
    EXPECT_NE(host.standardError.find("vgaintro: cannot finish the log\n"), std::string::npos)
        << host.standardError;
    EXPECT_EQ(other.finishes, 1) << "the other sinks are still finished";
  }
}

}  // namespace
