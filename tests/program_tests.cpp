// Start-up and exit: the run-time error report and where it goes, the key prompt and when it
// is skipped, the exit statuses, and the display put back on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "runtime/picture_sink.h"
#include "runtime/program.h"
#include "runtime/run_error.h"
#include "tests/fake_host.h"

namespace {

using testing_support::FakeHost;

constexpr std::int64_t kSecond = 1'000'000;

int RunProgram(FakeHost& host, void (*intro)(runtime::Pc&)) { return runtime::StartProgram(host, runtime::Settings{}, intro); }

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
void LostOutput(runtime::Pc&) { throw runtime::OutputFailure("cannot write frame 'x/frame-0001.png': No space left on device"); }

const std::regex kReport(
    "\r\nOverflow in module INTRO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

TEST(RunErrorReport, GoesToRedirectedStandardOutputWithoutAPrompt) {
  FakeHost host;
  host.outputIsConsole = false;
  host.timedScanCodes.push_back({5 * kSecond, 0x1C});
  EXPECT_EQ(RunProgram(host, OverflowInTheScene), 1);
  EXPECT_TRUE(std::regex_match(host.standardOutput, kReport)) << host.standardOutput;
  EXPECT_EQ(host.standardError, "");
  EXPECT_EQ(host.now, 0) << "no wait for a key";
  EXPECT_EQ(host.restores, 1);
}

TEST(RunErrorReport, RedirectedInputSkipsThePromptOnly) {
  FakeHost host;
  host.inputIsConsole = false;
  host.timedScanCodes.push_back({5 * kSecond, 0x1C});
  EXPECT_EQ(RunProgram(host, OverflowInTheScene), 1);
  EXPECT_TRUE(std::regex_match(host.standardError, kReport)) << host.standardError;
  EXPECT_EQ(host.now, 0);
  EXPECT_EQ(std::count(host.moments.begin(), host.moments.end(), runtime::Moment::kPrompt), 0);
}

TEST(RunErrorReport, OnTheConsoleWaitsForAKeyTypedAfterThePrompt) {
  FakeHost host;
  host.timedScanCodes.push_back({3 * kSecond, 0x1C});  // Enter, pressed 3 s after the error
  host.timedScanCodes.push_back({3 * kSecond + 1000, 0x9C});
  EXPECT_EQ(RunProgram(host, OverflowWithAKeyBuffered), 1);
  EXPECT_GE(host.now, 3 * kSecond) << "the key buffered before the prompt did not answer it";
  EXPECT_LT(host.now, 4 * kSecond);
  EXPECT_TRUE(std::regex_match(host.standardError, kReport)) << host.standardError;
  EXPECT_GT(std::count(host.moments.begin(), host.moments.end(), runtime::Moment::kPrompt), 0);
  EXPECT_EQ(host.restores, 1);
}

TEST(RunErrorReport, AStopRequestEndsThePrompt) {
  FakeHost host;
  host.stop = true;
  EXPECT_EQ(RunProgram(host, OverflowInTheScene), 1);
  EXPECT_EQ(host.restores, 1);
}

TEST(RunErrorReport, WithoutAKeyboardThePromptIsSkipped) {
  FakeHost host;
  host.keyboardAttached = false;
  EXPECT_EQ(RunProgram(host, OverflowInTheScene), 1);
  EXPECT_EQ(host.now, 0);
  EXPECT_EQ(host.restores, 1);
}

TEST(RunErrorReport, MessagesAndForms) {
  struct Case {
    void (*intro)(runtime::Pc&);
    std::string pattern;
  };
  const Case cases[] = {
      {NoGraphicsMode, "\r\nIllegal function call in module INTRO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"},
      {UnknownError, "\r\nUnprintable error in module INTRO    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"},
      {StartupError, "\r\nOut of memory\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    FakeHost host;
    host.graphicsAvailable = false;
    host.outputIsConsole = false;
    EXPECT_EQ(RunProgram(host, c.intro), 1);
    EXPECT_TRUE(std::regex_match(host.standardOutput, std::regex(c.pattern))) << host.standardOutput;
  }
}

TEST(RunErrorReport, TheAddressNamesTheCallSite) {
  const auto here = std::source_location::current();
  const std::string address = runtime::RunErrorAddress(here);
  ASSERT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << address;
  char line[5];
  std::snprintf(line, sizeof line, "%04X", here.line());
  EXPECT_EQ(address.substr(5), line);
  EXPECT_EQ(runtime::RunErrorAddress(here).substr(0, 4), address.substr(0, 4)) << "stable";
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
  EXPECT_EQ(host.standardError, "intro: cannot write frame 'x/frame-0001.png': No space left on device\n");
  EXPECT_EQ(host.restores, 1);
}

}  // namespace

namespace {

std::uint16_t controlWordSeenByTheIntro = 0;

void RecordControlWord(runtime::Pc&) { controlWordSeenByTheIntro = runtime::FloatingPointControlWord(); }

TEST(ProgramExit, StartUpSetsTheFloatingPointModeWhateverItWas) {
  // 53-bit precision, rounding toward minus infinity: what another runtime might leave behind.
  const std::uint16_t foreign = 0x067F;
  asm volatile("fldcw %0" : : "m"(foreign));
  FakeHost host;
  EXPECT_EQ(RunProgram(host, RecordControlWord), 0);
  EXPECT_EQ(controlWordSeenByTheIntro & 0x0F00, 0x0300) << "64-bit precision, round to nearest";
  ASSERT_TRUE(runtime::SetFloatingPointMode());
}

}  // namespace
