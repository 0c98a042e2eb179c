// --console=terminal: with standard output and input redirected, the run is the one of a
// terminal, picture for picture, and nothing of the intro's text reaches the redirected output.
#include <gtest/gtest.h>

#include <string>

#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

using testing_support::ReadLines;
using testing_support::RunIntroProgram;
using testing_support::RunOptions;
using testing_support::TemporaryDirectory;

TEST(ConsoleOption, ARedirectedRunShowsThePicturesOfATerminal) {
  const TemporaryDirectory scratch("console-terminal");
  const std::string log = (scratch / "run.crc").string();
  RunOptions piped;
  piped.pipeOutput = true;
  piped.pipeInput = true;
  piped.pipedInput = "keys";
  const auto forced =
      RunIntroProgram({"--video=none", "--console=terminal", "--checksums=" + log}, piped);
  ASSERT_EQ(forced.status, 0) << forced.standardError;
  EXPECT_EQ(forced.standardOutput, "") << "the text is drawn, not written";
  EXPECT_EQ(ReadLines(log),
            ReadLines(std::string(INTRO_SOURCE_DIR) + "/tests/expected/frames.crc"));

  // Without it the same pipes take the text, and the scene ends after one frame.
  const auto plain = RunIntroProgram({"--video=none", "--checksums=" + log}, piped);
  ASSERT_EQ(plain.status, 0) << plain.standardError;
  EXPECT_NE(plain.standardOutput, "");
  EXPECT_EQ(ReadLines(log).size(), 2u);
}

}  // namespace
