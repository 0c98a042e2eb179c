// Study mode apart from any real display: the keys' scan codes read as commands, every frame
// reached by random seeks and steps shown with exactly the picture and palette of
// tests/expected/frames.crc, playing at the run's own pace, the loop that plays the title card
// again after the last frame, and --loop's fresh passes.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "intro/run_intro.h"
#include "platform/headless.h"
#include "platform/quiet_console.h"
#include "platform/record/checksum_line.h"
#include "platform/study/kept_run.h"
#include "platform/study/pass_loop.h"
#include "platform/study/study_keys.h"
#include "platform/study/study_player.h"

namespace {

using platform::study::StudyAction;
using platform::study::StudyCommand;

std::vector<std::string> Expected() {
  std::ifstream in(INTRO_SOURCE_DIR "/tests/expected/frames.crc");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line frames.crc would hold for a picture presented as frame `frame`.
std::string Line(std::int64_t frame, runtime::FramebufferView framebuffer,
                 runtime::PaletteView palette) {
  platform::record::ChecksumLineText text;
  platform::record::FormatChecksumLine(frame, framebuffer, palette, text);
  return text.data();
}

// Set-1 bytes of a press and release.
std::vector<std::uint8_t> Tap(std::uint8_t code, bool extended = false) {
  if (extended) return {0xE0, code, 0xE0, static_cast<std::uint8_t>(code | 0x80)};
  return {code, static_cast<std::uint8_t>(code | 0x80)};
}
const std::vector<std::uint8_t> kRight = Tap(0x4D, true), kLeft = Tap(0x4B, true),
                                kPageDown = Tap(0x51, true), kPageUp = Tap(0x49, true),
                                kHome = Tap(0x47, true), kEnd = Tap(0x4F, true), kSpace = Tap(0x39),
                                kEnter = Tap(0x1C), kG = Tap(0x22), kL = Tap(0x26),
                                kEsc = Tap(0x01), kBackspace = Tap(0x0E);

std::vector<std::uint8_t> Digits(std::int64_t number) {
  std::vector<std::uint8_t> bytes;
  for (const char c : std::to_string(number)) {
    const auto more = Tap(c == '0' ? 0x0B : static_cast<std::uint8_t>(0x02 + (c - '1')));
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// The run kept once for every test here (it is the same run each time).
const platform::study::KeptRun& Kept() {
  static const auto* kept = [] {
    auto* run = new platform::study::KeptRun(264);
    runtime::Settings settings;
    EXPECT_EQ(platform::study::ComputeRun(*run, settings, {}, intro::RunIntro), 0);
    return run;
  }();
  return *kept;
}

// A headless display with a virtual clock and scripted keys, which checks every presented
// picture against the reference for the frame the status line names, and ends the study (Esc)
// once its keys are read and `playUntil` has passed.
class StudyDisplay : public platform::Headless {
 public:
  explicit StudyDisplay(std::vector<std::uint8_t> script) : bytes(std::move(script)) {}

  bool ShowsPictures() const override { return true; }
  bool KeyboardAttached() override { return true; }
  void Present(const runtime::Progress&, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override {
    shown = {framebuffer.begin(), framebuffer.end()};
    shownPalette = {palette.begin(), palette.end()};
    ++presents;
  }
  void ShowStatus(std::string_view text, std::int64_t frame, std::int64_t lastFrame,
                  bool playing) override {
    status = text;
    statusFrame = frame;
    EXPECT_EQ(lastFrame, 264);
    const std::string line = Line(frame, runtime::FramebufferView(shown.data(), shown.size()),
                                  runtime::PaletteView(shownPalette.data(), shownPalette.size()));
    if (line != expected[static_cast<std::size_t>(frame)]) ++mismatches;
    framesShown.push_back(frame);
    playingShown.push_back(playing);
    typingShown.push_back(text.find("go to:") != std::string_view::npos);
  }
  std::optional<std::uint8_t> NextScanCode() override {
    if (next < bytes.size()) return bytes[next++];
    if (NowMicroseconds() < playUntil || quitSent) return std::nullopt;
    quitSent = true;
    return 0x01;  // Esc
  }

  std::vector<std::uint8_t> bytes;
  std::size_t next = 0;
  std::int64_t playUntil = 0;
  bool quitSent = false;
  std::vector<std::uint8_t> shown, shownPalette;
  int presents = 0;
  std::string status;
  std::int64_t statusFrame = -1;
  int mismatches = 0;
  std::vector<std::int64_t> framesShown;
  std::vector<bool> playingShown;
  std::vector<bool> typingShown;
  const std::vector<std::string> expected = Expected();
};

TEST(StudyKeys, ReadTheScanCodesAsCommands) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<StudyCommand> last;  // the command of the last byte
    std::string typed;
  };
  const Case cases[] = {
      {"Space", {0x39}, StudyCommand{StudyAction::kTogglePlay, 0}, ""},
      {"its release is nothing", {0x39, 0xB9}, std::nullopt, ""},
      {"Right", {0xE0, 0x4D}, StudyCommand{StudyAction::kStep, 1}, ""},
      {"keypad 6 without Num Lock", {0x4D}, StudyCommand{StudyAction::kStep, 1}, ""},
      {"Left", {0xE0, 0x4B}, StudyCommand{StudyAction::kStep, -1}, ""},
      {"Page Down", {0xE0, 0x51}, StudyCommand{StudyAction::kStep, 10}, ""},
      {"Page Up", {0xE0, 0x49}, StudyCommand{StudyAction::kStep, -10}, ""},
      {"Home", {0xE0, 0x47}, StudyCommand{StudyAction::kGoTo, 0}, ""},
      {"End", {0xE0, 0x4F}, StudyCommand{StudyAction::kGoTo, platform::study::kToTheEnd}, ""},
      {"L", {0x26}, StudyCommand{StudyAction::kToggleLoop, 0}, ""},
      {"Esc", {0x01}, StudyCommand{StudyAction::kQuit, 0}, ""},
      {"Q", {0x10}, StudyCommand{StudyAction::kQuit, 0}, ""},
      {"a digit is typing", {0x03}, StudyCommand{StudyAction::kTyping, 0}, "2"},
      {"1 2 0 Enter",
       {0x02, 0x82, 0x03, 0x83, 0x0B, 0x8B, 0x1C},
       StudyCommand{StudyAction::kGoTo, 120},
       ""},
      {"g 7 keypad Enter", {0x22, 0x08, 0xE0, 0x1C}, StudyCommand{StudyAction::kGoTo, 7}, ""},
      {"g starts a new number", {0x02, 0x22, 0x04}, StudyCommand{StudyAction::kTyping, 0}, "3"},
      {"Backspace takes a digit back",
       {0x02, 0x03, 0x0E, 0x1C},
       StudyCommand{StudyAction::kGoTo, 1},
       ""},
      {"Enter alone is nothing", {0x1C}, std::nullopt, ""},
      {"a step drops the number", {0x02, 0xE0, 0x4D}, StudyCommand{StudyAction::kStep, 1}, ""},
      {"the Pause key's six bytes are nothing",
       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
       std::nullopt,
       ""},
      {"...and the key after them counts",
       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x39},
       StudyCommand{StudyAction::kTogglePlay, 0},
       ""},
      {"E0 before L is another key", {0xE0, 0x26}, std::nullopt, ""},
      {"a fake shift (E0 2A) is nothing", {0xE0, 0x2A}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::study::StudyKeys keys;
    std::optional<StudyCommand> command;
    for (const std::uint8_t byte : c.bytes) command = keys.Feed(byte);
    ASSERT_EQ(command.has_value(), c.last.has_value());
    if (command) {
      EXPECT_EQ(command->action, c.last->action);
      EXPECT_EQ(command->amount, c.last->amount);
    }
    EXPECT_EQ(keys.Typed(), c.typed);
  }
}

TEST(StudyPlayer, ScriptedKeysLandOnTheirFrames) {
  struct Case {
    const char* what;
    std::int64_t start;
    std::vector<std::uint8_t> keys;
    std::int64_t frame;
  };
  const Case cases[] = {
      {"opens on the title card", 0, {}, 0},
      {"opens at --start", 120, {}, 120},
      {"three steps forward", 0, Join({kRight, kRight, kRight}), 3},
      {"one back from 120", 120, kLeft, 119},
      {"back from the title card stays", 0, kLeft, 0},
      {"ten, ten, back ten", 0, Join({kPageDown, kPageDown, kPageUp}), 10},
      {"End, then back one", 0, Join({kEnd, kLeft}), 263},
      {"forward from the last frame stays", 264, kRight, 264},
      {"Home", 200, kHome, 0},
      {"120 Enter", 0, Join({Digits(120), kEnter}), 120},
      {"g 45 Enter", 0, Join({kG, Digits(45), kEnter}), 45},
      {"a number past the end is the last frame", 0, Join({Digits(999), kEnter}), 264},
      {"120, Backspace, Enter", 0, Join({Digits(120), kBackspace, kEnter}), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StudyDisplay display(c.keys);
    platform::QuietConsole console;
    platform::study::StudyPlayer player(display, console, Kept(), {.startFrame = c.start});
    ASSERT_TRUE(player.Run());
    EXPECT_EQ(player.Frame(), c.frame);
    EXPECT_EQ(display.statusFrame, c.frame);
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(display.mismatches, 0) << "a picture shown differs from its frame in frames.crc";
  }
}

TEST(StudyPlayer, EveryFrameReachedByRandomSeeksIsTheReferencesPicture) {
  std::mt19937 random(20261225);
  std::vector<std::uint8_t> keys;
  std::int64_t model = 0;  // where the keys should lead
  std::vector<std::int64_t> visited;
  for (int i = 0; i < 600; ++i) {
    switch (random() % 6) {
      case 0: {
        const std::int64_t target = static_cast<std::int64_t>(random() % 265);
        const auto more =
            Join({random() % 2 ? kG : std::vector<std::uint8_t>{}, Digits(target), kEnter});
        keys.insert(keys.end(), more.begin(), more.end());
        model = target;
        break;
      }
      case 1:
        keys.insert(keys.end(), kRight.begin(), kRight.end());
        model = std::min<std::int64_t>(model + 1, 264);
        break;
      case 2:
        keys.insert(keys.end(), kLeft.begin(), kLeft.end());
        model = std::max<std::int64_t>(model - 1, 0);
        break;
      case 3:
        keys.insert(keys.end(), kPageDown.begin(), kPageDown.end());
        model = std::min<std::int64_t>(model + 10, 264);
        break;
      case 4:
        keys.insert(keys.end(), kPageUp.begin(), kPageUp.end());
        model = std::max<std::int64_t>(model - 10, 0);
        break;
      default: {
        const bool home = random() % 2 == 0;
        const auto& key = home ? kHome : kEnd;
        keys.insert(keys.end(), key.begin(), key.end());
        model = home ? 0 : 264;
        break;
      }
    }
    visited.push_back(model);
  }
  StudyDisplay display(keys);
  platform::QuietConsole console;
  platform::study::StudyPlayer player(display, console, Kept(), {});
  ASSERT_TRUE(player.Run());
  EXPECT_EQ(display.mismatches, 0) << "a picture shown differs from its frame in frames.crc";
  // Where each command left it, in order: the frames the status named after each non-typing key.
  std::vector<std::int64_t> landed;
  for (std::size_t i = 1; i < display.framesShown.size(); ++i) {
    if (display.typingShown[i]) continue;
    landed.push_back(display.framesShown[i]);
  }
  EXPECT_EQ(landed, visited);
  EXPECT_EQ(player.Frame(), model);
  std::set<std::int64_t> distinct(visited.begin(), visited.end());
  EXPECT_GT(distinct.size(), 150u) << "the seeks should reach most frames";
  EXPECT_GT(player.Seeks(), 400);
}

TEST(StudyPlayer, PlaysAtTheRunsPaceAndStopsOnTheLastFrame) {
  StudyDisplay display(kSpace);
  display.playUntil = 10'000'000;  // ten virtual seconds, past the end of the run
  platform::QuietConsole console;
  platform::study::StudyPlayer player(display, console, Kept(), {});
  ASSERT_TRUE(player.Run());
  EXPECT_EQ(display.mismatches, 0);
  EXPECT_EQ(player.Frame(), 264);
  EXPECT_FALSE(player.Playing()) << "without the loop, the last frame ends the play";
  // 0 (paused), 0 (playing), 1, 2, ..., 264: each frame once, in order.
  ASSERT_EQ(display.framesShown.size(), 266u);
  for (std::int64_t frame = 1; frame <= 264; ++frame)
    EXPECT_EQ(display.framesShown[static_cast<std::size_t>(frame + 1)], frame);
  EXPECT_NE(display.status.find("frame 264/264, paused"), std::string::npos) << display.status;
}

TEST(StudyPlayer, TheLoopPlaysTheTitleCardAgainAfterTheLastFrame) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "L pressed" : "--loop");
    StudyDisplay display(byKey ? Join({kL, kSpace}) : kSpace);
    // The title card's pause (about 2 s) and 264 frames at 70 a second take about 5.8 s.
    display.playUntil = 9'000'000;
    platform::QuietConsole console;
    platform::study::StudyPlayer player(display, console, Kept(),
                                        {.startFrame = 250, .loop = !byKey});
    ASSERT_TRUE(player.Run());
    EXPECT_EQ(display.mismatches, 0);
    EXPECT_TRUE(player.Playing());
    EXPECT_TRUE(player.Looping());
    const auto& frames = display.framesShown;
    const auto last = std::find(frames.begin(), frames.end(), 264);
    ASSERT_NE(last, frames.end());
    ASSERT_NE(last + 1, frames.end());
    EXPECT_EQ(*(last + 1), 0) << "after frame 264 comes the title card";
    EXPECT_EQ(*(last + 2), 1);
    EXPECT_NE(display.status.find(", playing, loop"), std::string::npos) << display.status;
  }
}

// A display for --loop's passes: keeps the checksum line of every picture handed over at a key
// poll or the title pause, and closes once the title card of the third pass is up.
class PassesDisplay : public platform::Headless {
 public:
  bool ShowsPictures() const override { return true; }
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override {
    if (progress.moment == runtime::Moment::kTitlePause) {
      ++titles;
      lines.push_back(Line(0, framebuffer, palette));
    } else if (progress.moment == runtime::Moment::kKeyPoll) {
      lines.push_back(Line(progress.framesPolled, framebuffer, palette));
    }
  }
  bool CloseRequested() override { return titles >= 3; }
  bool EnterGraphicsMode(std::string&) override {
    ++entered;
    return true;
  }
  void RestoreStartMode() override { ++restored; }

  int titles = 0;
  int entered = 0;
  int restored = 0;
  std::vector<std::string> lines;
};

TEST(PassLoop, EachPassIsAFreshRunWithTheSamePictures) {
  PassesDisplay display;
  platform::QuietConsole console;
  platform::study::PassSettings settings;
  settings.first.paced = settings.later.paced = false;
  settings.sceneFrames = 264;
  EXPECT_EQ(platform::study::PlayPasses(display, console, settings, intro::RunIntro), 0);
  EXPECT_EQ(display.titles, 3);
  EXPECT_EQ(display.entered, 1) << "the display enters once for all passes";
  EXPECT_EQ(display.restored, 1) << "and is put back once";
  const std::vector<std::string> expected = Expected();
  // Two whole passes, then the third's title card, when the display closed.
  ASSERT_GE(display.lines.size(), 2 * expected.size() + 1);
  for (std::size_t i = 0; i < 2 * expected.size() + 1; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(display.lines[i], expected[i % expected.size()]);
  }
}

TEST(PassLoop, AKeyEndsItAfterItsPassWhereverItCame) {
  struct Case {
    const char* press;
    int passes;  // title cards shown
  };
  for (const Case& c :
       {Case{"a@f50", 1}, Case{"a@f264", 1}, Case{"a@title", 1}, Case{"LShift@f50", 3}}) {
    SCOPED_TRACE(c.press);
    PassesDisplay display;
    const auto key = platform::ParseScriptedKey(c.press);
    ASSERT_TRUE(key.has_value());
    platform::KeyScript keys(display, {*key});
    platform::QuietConsole console;
    platform::study::PassSettings settings;
    settings.first.paced = settings.later.paced = false;
    settings.sceneFrames = 264;
    EXPECT_EQ(platform::study::PlayPasses(keys, console, settings, intro::RunIntro), 0);
    EXPECT_EQ(display.titles, c.passes) << "a shift alone ends nothing; the display closes at 3";
  }
}

}  // namespace
