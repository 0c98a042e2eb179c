// The keyboard, the title pause and the key poll: scan codes to key words, the 15-key buffer,
// how keys and ticks end the pause, what PollKey returns, and redirected input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/keyboard.h"
#include "runtime/pause_and_keys.h"
#include "runtime/pc.h"
#include "runtime/run_error.h"
#include "tests/fake_host.h"

namespace {

using runtime::Moment;
using testing_support::FakeHost;
using Codes = std::vector<std::uint8_t>;

constexpr double kTickPeriod = 65536.0 * 1'000'000 / 1'193'182;  // microseconds

// A fresh PC on a fake host, unpaced.
struct Machine {
  Machine() : pc(host, Unpaced()) {}

  static runtime::Settings Unpaced() {
    runtime::Settings settings;
    settings.paced = false;
    return settings;
  }
  void Type(const Codes& codes) {
    host.scanCodes.insert(host.scanCodes.end(), codes.begin(), codes.end());
  }
  void TypeAt(std::int64_t time, const Codes& codes) {
    for (const std::uint8_t code : codes) host.timedScanCodes.push_back({time, code});
  }
  std::ptrdiff_t Count(Moment moment) const {
    return std::count(host.moments.begin(), host.moments.end(), moment);
  }

  FakeHost host;
  runtime::Pc pc;
};

std::vector<std::uint16_t> Words(const Codes& codes) {
  runtime::Keyboard keyboard;
  for (const std::uint8_t code : codes) keyboard.ReceiveScanCode(code);
  std::vector<std::uint16_t> words;
  while (const auto word = keyboard.ReadKey()) words.push_back(*word);
  return words;
}

TEST(PauseTicks, EighteenPerSecondPlusTheFifths) {
  const std::pair<std::int32_t, std::uint32_t> cases[] = {
      {1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {131071, 2385492}, {0, 0}, {-1, 0}, {131072, 0}};
  for (const auto& [seconds, ticks] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(runtime::PauseTicks(seconds), ticks);
  }
}

TEST(Keyboard, ScanCodesBecomeKeyWords) {
  struct Case {
    const char* name;
    Codes codes;
    std::vector<std::uint16_t> words;
  };
  const Case cases[] = {
      {"a", {0x1E, 0x9E}, {0x1E61}},
      {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
      {"right Shift+1", {0x36, 0x02, 0x82, 0xB6}, {0x0221}},
      {"Shift+'", {0x2A, 0x28}, {0x2822}},
      {"` and /", {0x29, 0x35}, {0x2960, 0x352F}},
      {"Ctrl+c", {0x1D, 0x2E, 0xAE, 0x9D}, {0x2E03}},
      {"right Ctrl+z", {0xE0, 0x1D, 0x2C}, {0x2C1A}},
      {"Alt+x", {0x38, 0x2D}, {0x2D00}},
      {"Enter Esc Backspace Tab Space",
       {0x1C, 0x01, 0x0E, 0x0F, 0x39},
       {0x1C0D, 0x011B, 0x0E08, 0x0F09, 0x3920}},
      {"F1, Shift+F2, Ctrl+F3, Alt+F10, F12",
       {0x3B, 0x2A, 0x3C, 0xAA, 0x1D, 0x3D, 0x9D, 0x38, 0x44, 0xB8, 0x58},
       {0x3B00, 0x5500, 0x6000, 0x7100, 0x8600}},
      {"Up, Ctrl+Left, Alt+Del",
       {0xE0, 0x48, 0x1D, 0xE0, 0x4B, 0x9D, 0x38, 0xE0, 0x53},
       {0x48E0, 0x73E0, 0xA300}},
      {"keypad Enter and /", {0xE0, 0x1C, 0xE0, 0x35}, {0xE00D, 0xE02F}},
      {"keypad 8 without and with Num Lock", {0x48, 0x45, 0xC5, 0x48}, {0x4800, 0x4838}},
      {"Caps Lock, Shift inverts it", {0x3A, 0xBA, 0x1E, 0x2A, 0x1E}, {0x1E41, 0x1E61}},
      {"Caps Lock held toggles once", {0x3A, 0x3A, 0x3A, 0xBA, 0x1E}, {0x1E41}},
      // With Num Lock on, keyboards wrap the cursor keys in E0 2A / E0 AA; that is no Shift.
      {"fake Shift while Up is held",
       {0xE0, 0x2A, 0xE0, 0x48, 0x1E, 0xE0, 0xC8, 0xE0, 0xAA},
       {0x48E0, 0x1E61}},
      {"Pause leaves nothing and no Ctrl", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
      {"Ctrl+Break dropped", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D, 0x1E}, {0x1E61}},
      {"Ctrl+Break leaves no E0h prefix behind", {0x1D, 0xE0, 0x46, 0x9D, 0x1E}, {0x1E61}},
      {"Ctrl+NumLock dropped, Num Lock unchanged", {0x1D, 0x45, 0xC5, 0x9D, 0x48}, {0x4800}},
      {"modifiers and releases alone", {0x2A, 0xAA, 0x1D, 0x9D, 0x38, 0xB8, 0x9E, 0xE0, 0xC8}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Words(c.codes), c.words);
  }
}

TEST(Keyboard, BufferKeepsFifteenKeysAndDropsTheRest) {
  const std::string letters = "qwertyuiopasdfghjklz";
  const Codes scans = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                       0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C};
  runtime::Keyboard keyboard;
  for (const std::uint8_t scan : scans) {
    keyboard.ReceiveScanCode(scan);
    keyboard.ReceiveScanCode(scan | 0x80);
  }
  EXPECT_EQ(keyboard.BufferedKeys(), runtime::Keyboard::kCapacity);
  std::string read;
  while (const auto word = keyboard.ReadKey()) read += static_cast<char>(*word & 0xFF);
  EXPECT_EQ(read, letters.substr(0, 15));
  // The ring wraps: after being full and emptied it still keeps keys in order.
  keyboard.ReceiveScanCode(0x2D);
  keyboard.ReceiveScanCode(0x2E);
  EXPECT_EQ(keyboard.ReadKey(), 0x2D78);
  EXPECT_EQ(keyboard.ReadKey(), 0x2E63);
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

TEST(Pause, WithoutAKeyEndsOnThe36thTick) {
  Machine m;
  m.host.now = 20'000;  // the pause starts part-way into a tick
  runtime::Pause(m.pc, 2);
  const double elapsed = static_cast<double>(m.host.now - 20'000);
  EXPECT_GT(elapsed, 35 * kTickPeriod);
  EXPECT_LE(elapsed, 36 * kTickPeriod);
  EXPECT_EQ(m.pc.Ticks(), 36);
  --m.host.now;
  EXPECT_EQ(m.pc.Ticks(), 35) << "the pause ended on the tick, not later";
  EXPECT_TRUE(m.pc.pause.hooksInstalled);
  EXPECT_FALSE(m.pc.pause.waiting);
  EXPECT_FALSE(m.pc.pause.timerArmed);
  ASSERT_FALSE(m.host.moments.empty());
  EXPECT_EQ(m.host.moments.front(), Moment::kTitlePause);
  EXPECT_EQ(m.Count(Moment::kTitlePause), 1);
  // It sleeps from tick to tick (a few extra wakes while it finds where the ticks fall).
  EXPECT_GE(m.Count(Moment::kPauseWait), 35);
  EXPECT_LE(m.Count(Moment::kPauseWait), 80);
}

TEST(Pause, TheHostSeesHowFarThePauseAndTheFramesHaveCome) {
  Machine m;
  runtime::Pause(m.pc, 2);
  runtime::PollKey(m.pc);
  runtime::PollKey(m.pc);
  const std::vector<runtime::Progress>& seen = m.host.progresses;
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front().moment, Moment::kTitlePause);
  EXPECT_EQ(seen.front().pauseTicks, 0);
  // While the pause waits, its tick count never goes back and reaches 35, the last tick before
  // the 36th ends it.
  std::int64_t ticks = 0;
  for (std::size_t i = 1; i + 2 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].moment, Moment::kPauseWait);
    EXPECT_GE(seen[i].pauseTicks, ticks);
    ticks = seen[i].pauseTicks;
    EXPECT_EQ(seen[i].framesPolled, 0);
  }
  EXPECT_EQ(ticks, 35);
  EXPECT_EQ(seen[seen.size() - 2].moment, Moment::kKeyPoll);
  EXPECT_EQ(seen[seen.size() - 2].framesPolled, 1);
  EXPECT_EQ(seen.back().framesPolled, 2);
}

TEST(Pause, AKeyPressEndsItAtOnceAndStaysBuffered) {
  Machine m;
  m.TypeAt(500'000, {0x1E});
  m.TypeAt(600'000, {0x9E});
  runtime::Pause(m.pc, 2);
  EXPECT_EQ(m.host.now, 500'000);
  EXPECT_FALSE(m.pc.pause.waiting);
  EXPECT_EQ(runtime::PollKey(m.pc), "a");
}

TEST(Pause, AKeyBufferedBeforeItDoesNotEndIt) {
  for (const bool inKeyboard : {false, true}) {
    SCOPED_TRACE(inKeyboard ? "already in the keyboard buffer" : "still queued at the host");
    Machine m;
    if (inKeyboard) {
      m.pc.keyboard.ReceiveScanCode(0x1E);
    } else {
      m.Type({0x1E});
    }
    m.TypeAt(500'000, {0x9E});  // let go during the pause: a release does not end it
    runtime::Pause(m.pc, 2);
    EXPECT_EQ(m.pc.Ticks(), 36);
    EXPECT_EQ(runtime::PollKey(m.pc), "a");
    EXPECT_EQ(runtime::PollKey(m.pc), "");
  }
}

TEST(Pause, ShiftCtrlOrAltAloneEndItAndLeaveNothing) {
  struct Case {
    const char* name;
    Codes press, release;
  };
  const Case cases[] = {
      {"left Shift", {0x2A}, {0xAA}}, {"right Shift", {0x36}, {0xB6}},
      {"left Ctrl", {0x1D}, {0x9D}},  {"right Ctrl", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"left Alt", {0x38}, {0xB8}},   {"right Alt", {0xE0, 0x38}, {0xE0, 0xB8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.TypeAt(300'000, c.press);
    m.TypeAt(400'000, c.release);
    runtime::Pause(m.pc, 2);
    EXPECT_EQ(m.host.now, 300'000);
    m.host.now = 500'000;
    EXPECT_EQ(runtime::PollKey(m.pc), "");
    m.Type({0x1E, 0x9E});  // the modifier was let go: a plain letter follows
    EXPECT_EQ(runtime::PollKey(m.pc), "a");
  }
}

TEST(Pause, CtrlBreakAndCtrlNumLockAreTakenOnceTheHooksAreIn) {
  Machine m;
  runtime::Pause(m.pc, 1);
  m.Type({0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});  // Ctrl+Break as a keyboard sends it
  m.Type({0x1D, 0x45, 0xC5, 0x9D});              // Ctrl+NumLock
  EXPECT_EQ(runtime::PollKey(m.pc), "");
  EXPECT_EQ(m.pc.keyboard.BufferedKeys(), 0);
  m.Type({0x48, 0xC8, 0x1E, 0x9E});  // Num Lock unchanged, no E0h prefix left behind
  EXPECT_EQ(runtime::PollKey(m.pc), std::string("\0\x48", 2));
  EXPECT_EQ(runtime::PollKey(m.pc), "a");
}

TEST(PollKey, EmptyBufferGivesAnEmptyStringAndCountsTheFrame) {
  Machine m;
  EXPECT_EQ(runtime::PollKey(m.pc), "");
  EXPECT_EQ(runtime::PollKey(m.pc), "");
  EXPECT_EQ(m.pc.framesPolled, 2);
  EXPECT_EQ(m.Count(Moment::kKeyPoll), 2);
  EXPECT_EQ(m.host.now, 0) << "the poll never waits";
}

TEST(PollKey, TakesOneKeyPerCallInTheOrderTyped) {
  Machine m;
  m.Type({0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA});
  EXPECT_EQ(runtime::PollKey(m.pc), "a");
  EXPECT_EQ(runtime::PollKey(m.pc), "B");
  EXPECT_EQ(runtime::PollKey(m.pc), "");
}

TEST(PollKey, KeysWithoutACharacterGiveZeroAndTheScanCode) {
  struct Case {
    const char* name;
    Codes codes;
    std::string expected;
  };
  const Case cases[] = {
      {"F1", {0x3B, 0xBB}, std::string("\0\x3B", 2)},
      {"F11", {0x57, 0xD7}, std::string("\0\x85", 2)},
      {"Up", {0xE0, 0x48, 0xE0, 0xC8}, std::string("\0\x48", 2)},
      {"Del", {0xE0, 0x53, 0xE0, 0xD3}, std::string("\0\x53", 2)},
      {"keypad Home", {0x47, 0xC7}, std::string("\0\x47", 2)},
      {"Alt+a", {0x38, 0x1E, 0x9E, 0xB8}, std::string("\0\x1E", 2)},
      {"Enter", {0x1C, 0x9C}, "\r"},
      {"keypad /", {0xE0, 0x35, 0xE0, 0xB5}, "/"},
      {"Ctrl+2 is NUL", {0x1D, 0x03, 0x83, 0x9D}, std::string("\0\x03", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.Type(c.codes);
    EXPECT_EQ(runtime::PollKey(m.pc), c.expected);
    EXPECT_EQ(runtime::PollKey(m.pc), "");
  }
}

TEST(PollKey, RedirectedInputGivesOneBytePerPollAndItsEndEndsTheProgram) {
  Machine m;
  m.pc.inputIsConsole = false;
  m.host.standardInput = "x\xFF";
  m.Type({0x1E, 0x9E});  // the keyboard is not read
  EXPECT_EQ(runtime::PollKey(m.pc), "x");
  EXPECT_EQ(runtime::PollKey(m.pc), "\xFF");
  EXPECT_THROW(runtime::PollKey(m.pc), runtime::ProgramEnd);
}

TEST(PollKey, AStopRequestEndsTheProgram) {
  Machine m;
  m.host.stop = true;
  EXPECT_THROW(runtime::PollKey(m.pc), runtime::ProgramEnd);
}

}  // namespace
