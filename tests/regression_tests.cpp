// The pictures of a whole run without keys, against the checksums recorded when they were
// checked by eye: a change that moves one pixel or one palette entry fails here and names the
// first picture that moved, with that picture written beside the build for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST(Regression, EveryPictureMatchesTheRecordedChecksums) {
  const fs::path expectedPath = fs::path(INTRO_SOURCE_DIR) / "tests/expected/frames.crc";
  const std::vector<std::string> expected = testing_support::ReadLines(expectedPath);
  ASSERT_EQ(expected.size(), 265u) << expectedPath;

  const testing_support::TemporaryDirectory work("regression");
  testing_support::RunOptions options;
  options.discardOutput = true;  // standard output is the console: the text is drawn
  const auto result = testing_support::RunIntroProgram(
      {"--video=none", "--checksums=" + (work / "actual.crc").string()}, options);
  ASSERT_EQ(result.status, 0) << result.standardError;
  const std::vector<std::string> actual = testing_support::ReadLines(work / "actual.crc");

  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string got = i < actual.size() ? actual[i] : "(missing)";
    if (got == expected[i]) continue;
    // Keep the picture that moved where a person can open it.
    const std::string name = expected[i].substr(0, expected[i].find(' '));
    testing_support::RunIntroProgram({"--video=none", "--frames=" + (work / "frames").string()},
                                     options);
    const fs::path keep = fs::current_path() / (name + "-ACTUAL.png");
    std::error_code ignored;
    fs::copy_file(work / "frames" / (name + ".png"), keep, fs::copy_options::overwrite_existing,
                  ignored);
    ADD_FAILURE() << "first picture that moved: " << name << "\n  expected " << expected[i]
                  << "\n  actual   " << got << "\n  picture written to " << keep;
    break;
  }
  EXPECT_EQ(actual.size(), expected.size());
}

}  // namespace
