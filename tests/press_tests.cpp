// Scripted key presses in whole headless runs: how a key during or before the title pause, a
// modifier alone, Ctrl+Break and a key during a frame end (or do not end) the scene, counted
// in the checksum log; and the rejection of a malformed --press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

using testing_support::RunIntroProgram;

class PressRun : public ::testing::Test {
 protected:
  // Runs headless and unpaced with the presses; returns the checksum lines (title first).
  std::vector<std::string> Run(const std::vector<std::string>& presses, int* status = nullptr) {
    const std::string log = (directory / ("run-" + std::to_string(runs++) + ".txt")).string();
    std::vector<std::string> arguments = {"--video=none", "--unpaced", "--checksums=" + log};
    for (const std::string& press : presses) arguments.push_back("--press=" + press);
    const auto result = RunIntroProgram(arguments);
    if (status != nullptr) *status = result.status;
    EXPECT_EQ(result.standardError, "");
    return testing_support::ReadLines(log);
  }

  const testing_support::TemporaryDirectory directory{"press"};
  int runs = 0;
};

TEST_F(PressRun, KeysEndTheSceneAfterTheirFrameAndShowTheSamePictures) {
  const std::vector<std::string> unpressed = Run({});
  ASSERT_EQ(unpressed.size(), 265u) << "the title and 264 frames";
  struct Case {
    std::string press;
    std::size_t frames;
  };
  const Case cases[] = {
      {"x@t5", 1},            // ends the pause and stays in the buffer for frame 1's poll
      {"x@t35", 1},           // the pause's last tick: later ones are refused
      {"x@title", 1},         // typed before the pause: does not end it, still ends frame 1
      {"LShift@t3", 264},     // ends the pause only
      {"CtrlBreak@f2", 264},  // taken by the keyboard hook: neither stops nor ends the loop
      {"F1@f10", 10},         // a key without a character code ends the loop as well
      {"x@f230", 230},        // after frame 230 and its fade step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    int status = -1;
    const std::vector<std::string> lines = Run({c.press}, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), c.frames + 1);
    // A key changes when the run ends, never what a frame shows.
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], unpressed[i]) << "line " << i + 1;
  }
}

TEST_F(PressRun, OfSeveralPressesTheEarliestKeyEndsTheScene) {
  int status = -1;
  EXPECT_EQ(Run({"a@f50", "LShift@t2", "b@f20"}, &status).size(), 21u);
  EXPECT_EQ(status, 0);
}

TEST(PressOption, MalformedPressExitsTwoNamingIt) {
  for (const std::string press : {"x@f0", "Foo@t1", "x", "x@t-3", "x@t36", "x@f265"}) {
    SCOPED_TRACE(press);
    const auto result = RunIntroProgram({"--video=none", "--press=" + press});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError.rfind("vgaintro: invalid key press '" + press + "'", 0), 0u)
        << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
  }
}

}  // namespace
