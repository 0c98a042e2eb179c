// Scripted keys: "KEY@WHEN" parsed into the bytes of a US keyboard, and the keys pressed at
// their moments by the script around the display, through the pause's keyboard hook and the
// key poll of a real PC.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/composed_host.h"
#include "platform/headless.h"
#include "platform/key_script.h"
#include "platform/quiet_console.h"
#include "runtime/pause_and_keys.h"
#include "runtime/pc.h"
#include "runtime/us_layout.h"

namespace {

using platform::ScriptedKey;
using Codes = std::vector<std::uint8_t>;

// The headless display with keys of its own, typed before the run.
class TypingDisplay : public platform::Headless {
 public:
  std::optional<std::uint8_t> NextScanCode() override {
    if (typed.empty()) return std::nullopt;
    const std::uint8_t code = typed.front();
    typed.pop_front();
    return code;
  }
  std::deque<std::uint8_t> typed;
};

std::vector<ScriptedKey> Parsed(std::initializer_list<const char*> presses) {
  std::vector<ScriptedKey> keys;
  for (const char* press : presses) keys.push_back(*platform::ParseScriptedKey(press));
  return keys;
}

// A fresh unpaced PC on the headless display wrapped in the script, as app/main.cpp puts them
// together.
struct Machine {
  explicit Machine(std::initializer_list<const char*> presses)
      : script(display, Parsed(presses)), host(script, console), pc(host, Unpaced()) {}

  static runtime::Settings Unpaced() {
    runtime::Settings settings;
    settings.paced = false;
    return settings;
  }

  TypingDisplay display;
  platform::QuietConsole console;
  platform::KeyScript script;
  platform::ComposedHost host;
  runtime::Pc pc;
};

TEST(ScriptedKeys, ArriveThroughTheKeyboardHookAtTheirMoment) {
  struct Case {
    const char* press;
    std::int64_t ticksAtEnd;  // when the pause ended
    std::string firstPoll;
  };
  const Case cases[] = {
      {"a@title", 36, "a"},  // buffered before the waiting flag: the pause runs out
      {"x@t0", 0, "x"},      // at once
      {"x@t5", 5, "x"},        {"LShift@t3", 3, ""},  // ends the pause, leaves nothing
      {"CtrlBreak@t4", 4, ""},                        // its Ctrl ends the pause; the Break is taken
      {"x@t40", 36, ""},                              // after the pause: never delivered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    Machine m({c.press});
    runtime::Pause(m.pc, 2);
    EXPECT_EQ(m.pc.Ticks(), c.ticksAtEnd);
    EXPECT_EQ(runtime::PollKey(m.pc), c.firstPoll);
    EXPECT_EQ(runtime::PollKey(m.pc), "");
  }
}

TEST(ScriptedKeys, FrameKeysArriveInTheirFramesKeyPoll) {
  Machine m({"k@f3", "Esc@f2", "F5@f2"});
  EXPECT_EQ(runtime::PollKey(m.pc), "");
  EXPECT_EQ(runtime::PollKey(m.pc), "\x1B");
  EXPECT_EQ(runtime::PollKey(m.pc), std::string("\0\x3F", 2)) << "F5 of frame 2, then k of frame 3";
  EXPECT_EQ(runtime::PollKey(m.pc), "k");
  EXPECT_EQ(runtime::PollKey(m.pc), "");
}

TEST(ParseScriptedKey, AcceptedForms) {
  using When = ScriptedKey::When;
  struct Case {
    const char* text;
    When when;
    std::int64_t at;
    Codes codes;
  };
  const Case cases[] = {
      {"a@title", When::kTitle, 0, {0x1E, 0x9E}},
      {"A@t5", When::kPauseTick, 5, {0x2A, 0x1E, 0x9E, 0xAA}},
      {"@@f3", When::kFrame, 3, {0x2A, 0x03, 0x83, 0xAA}},
      {" @t0", When::kPauseTick, 0, {0x39, 0xB9}},
      {"\\@f1", When::kFrame, 1, {0x2B, 0xAB}},
      {"~@f1", When::kFrame, 1, {0x2A, 0x29, 0xA9, 0xAA}},
      {"Esc@f264", When::kFrame, 264, {0x01, 0x81}},
      {"F10@f1", When::kFrame, 1, {0x44, 0xC4}},
      {"F12@f1", When::kFrame, 1, {0x58, 0xD8}},
      {"Up@t0", When::kPauseTick, 0, {0xE0, 0x48, 0xE0, 0xC8}},
      {"PgDn@t1", When::kPauseTick, 1, {0xE0, 0x51, 0xE0, 0xD1}},
      {"RCtrl@title", When::kTitle, 0, {0xE0, 0x1D, 0xE0, 0x9D}},
      {"LAlt@title", When::kTitle, 0, {0x38, 0xB8}},
      {"CtrlBreak@f2", When::kFrame, 2, {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto key = platform::ParseScriptedKey(c.text);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->when, c.when);
    EXPECT_EQ(key->at, c.at);
    EXPECT_EQ(key->scanCodes, c.codes);
  }
}

TEST(ParseScriptedKey, RejectedForms) {
  for (const char* text : {"",         "a",       "a@",    "@t1",   "ab@t1",
                           "esc@f1",   "F13@f1",  "F0@f1", "\t@f1", "\xE9@f1",
                           "a@title2", "a@Title", "a@t",   "a@t-1", "a@t+1",
                           "a@f0",     "a@f-0",   "a@x5",  "a@f1x", "a@t99999999999999999999",
                           "a@t05",    "a@f01",   "a@t00"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(platform::ParseScriptedKey(text).has_value());
  }
}

TEST(ParseMoment, TheMomentsOfPressesAndScreenshots) {
  using When = platform::RunMoment::When;
  const std::pair<std::string, When> taken[] = {
      {"title", When::kTitle},      {"t0", When::kPauseTick}, {"t35", When::kPauseTick},
      {"t99999", When::kPauseTick}, {"f1", When::kFrame},     {"f264", When::kFrame},
  };
  for (const auto& [text, when] : taken) {
    SCOPED_TRACE(text);
    const auto moment = platform::ParseMoment(text);
    ASSERT_TRUE(moment.has_value());
    EXPECT_EQ(moment->when, when);
    EXPECT_EQ(std::to_string(moment->at), when == When::kTitle ? "0" : text.substr(1));
  }
  for (const std::string& text :
       std::vector<std::string>{"", "t", "f", "f0", "t01", "f+1", "T1", "title ", "t1 ", "f1.0",
                                "Title", std::string("f1\0", 3), "f99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(platform::ParseMoment(text).has_value());
  }
}

TEST(ScriptedKeys, OnlyTheFirstPauseHasTitleAndTickKeys) {
  Machine m({"a@title", "b@t0", "c@t40"});
  runtime::Pause(m.pc, 2);  // the title keys are buffered, t0 ends the pause at once
  EXPECT_EQ(m.pc.Ticks(), 0);
  EXPECT_EQ(runtime::PollKey(m.pc), "a");
  EXPECT_EQ(runtime::PollKey(m.pc), "b");
  runtime::Pause(m.pc, 3);  // a second pause: c's tick comes, but it is not the title pause
  EXPECT_EQ(m.pc.Ticks(), 55);
  EXPECT_EQ(runtime::PollKey(m.pc), "");
}

TEST(ScriptedKeys, FollowTheDisplaysOwnKeys) {
  Machine m({"a@f1"});
  m.display.typed = {0x30, 0xB0};  // b, typed on the display before the first poll
  EXPECT_EQ(runtime::PollKey(m.pc), "b");
  EXPECT_EQ(runtime::PollKey(m.pc), "a");
  EXPECT_EQ(runtime::PollKey(m.pc), "");
}

TEST(ScriptedKeys, EveryNameOfTheHelpIsAKey) {
  const std::vector<std::string_view> names = platform::ScriptedKeyNames();
  for (const runtime::LayoutKey& key : runtime::kUsLayout) {
    if (key.name.empty()) continue;
    SCOPED_TRACE(key.name);
    EXPECT_NE(std::find(names.begin(), names.end(), key.name), names.end());
  }
  for (const std::string_view name : names) {
    SCOPED_TRACE(name);
    const auto key = platform::ParseScriptedKey(std::string(name) + "@f1");
    ASSERT_TRUE(key.has_value());
    EXPECT_FALSE(key->scanCodes.empty());
  }
  EXPECT_EQ(names.back(), "CtrlBreak");
}

}  // namespace
