// The whole program as a user runs it: a headless run with frame capture, the exit statuses,
// and the errors a user can meet before anything is shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/run_helpers.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunIntroProgram;

fs::path FreshDirectory(const std::string& name) {
  const fs::path directory = fs::temp_directory_path() / ("intro-app-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  return directory;
}

TEST(Program, HeadlessRunWritesTheTitleAndEveryFrame) {
  const fs::path directory = FreshDirectory("frames");
  const auto result = RunIntroProgram({"--video=none", "--frames=" + directory.string()});
  EXPECT_EQ(result.status, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(fs::is_regular_file(directory / "title.png"));
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame-", 0) == 0) ++frames;
    EXPECT_EQ(entry.path().extension(), ".png") << name;
  }
  EXPECT_EQ(frames, 264);
  EXPECT_TRUE(fs::is_regular_file(directory / "frame-0264.png"));
  EXPECT_FALSE(fs::exists(directory / "frame-0265.png"));
  fs::remove_all(directory);
}

TEST(Program, ChecksumLogHasOneLinePerPictureAndRepeats) {
  const fs::path directory = FreshDirectory("checksums");
  fs::create_directories(directory);
  const std::string first = (directory / "a.txt").string(), second = (directory / "b.txt").string();
  ASSERT_EQ(RunIntroProgram({"--video=none", "--checksums=" + first}).status, 0);
  ASSERT_EQ(RunIntroProgram({"--video=none", "--unpaced", "--checksums", second}).status, 0);
  std::ifstream a(first), b(second);
  std::string lineA, lineB;
  int lines = 0;
  while (std::getline(a, lineA)) {
    ASSERT_TRUE(std::getline(b, lineB));
    EXPECT_EQ(lineA, lineB) << "line " << lines + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 265);
  fs::remove_all(directory);
}

TEST(Program, UsageErrorsExitWithStatusTwoBeforeAnythingIsShown) {
  const fs::path directory = FreshDirectory("usage");
  fs::create_directories(directory);
  std::ofstream(directory / "file") << "x";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int lines;
  };
  const Case cases[] = {
      {{"--bogus"}, "intro: unknown option '--bogus'\nTry 'intro --help' for more information.\n", 2},
      {{"--fps=0"}, "intro: invalid frame rate '0'", 2},
      {{"--video=none", "--frames=" + (directory / "file/sub").string()}, "intro: cannot create frame directory", 1},
      {{"--video=none", "--checksums=" + (directory / "missing/log.txt").string()}, "intro: cannot write checksum log", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto result = RunIntroProgram(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError.rfind(c.message, 0), 0u) << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), c.lines);
    EXPECT_EQ(result.standardOutput, "");
  }
  fs::remove_all(directory);
}

TEST(Program, HelpAndVersion) {
  const auto help = RunIntroProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.standardOutput.rfind("Usage: intro", 0), 0u);
  const auto version = RunIntroProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.standardOutput.rfind("intro ", 0), 0u);
}

}  // namespace
