// The whole program as a user runs it: a headless run with frame capture, the exit statuses,
// and the errors a user can meet before anything is shown.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "effects/title_card.h"
#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PendingFileHasLines;
using testing_support::ReadLines;
using testing_support::RunIntroProgram;
using testing_support::TemporaryDirectory;

TEST(Program, HeadlessRunWritesTheTitleAndEveryFrame) {
  const TemporaryDirectory temporary("app-frames");
  const fs::path directory = temporary / "frames";  // the program makes it
  const auto result = RunIntroProgram({"--video=none", "--frames=" + directory.string()});
  EXPECT_EQ(result.status, 0) << result.standardError;
  // Standard output is a pipe here: the pictures lack the text, and that is said once.
  EXPECT_EQ(
      result.standardError,
      "vgaintro: standard output is redirected, so the note and the scroller go there instead "
      "of onto the picture (--console=terminal draws them)\n");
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
}

TEST(Program, ChecksumLogHasOneLinePerPictureAndRepeats) {
  const TemporaryDirectory directory("app-checksums");
  const std::string first = (directory / "a.txt").string(), second = (directory / "b.txt").string();
  ASSERT_EQ(RunIntroProgram({"--video=none", "--checksums=" + first}).status, 0);
  ASSERT_EQ(RunIntroProgram({"--video=none", "--unpaced", "--checksums", second}).status, 0);
  const std::vector<std::string> a = ReadLines(first), b = ReadLines(second);
  EXPECT_EQ(a.size(), 265u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "line " << i + 1;
}

// The knobs and the CRT look change only the captures that ask for them: the frames, the
// checksum log, a GIF and an exact screenshot are the same bytes with or without them, and
// --screenshot-filter=crt gives the same picture a larger, different file.
TEST(Program, TheKnobsAndTheLookNeverReachTheExactOutputs) {
  const TemporaryDirectory directory("app-knobs");
  std::vector<std::string> outputs[2];
  for (int knobs = 0; knobs < 2; ++knobs) {
    const fs::path run = directory / (knobs ? "with" : "without");
    fs::create_directory(run);
    std::vector<std::string> arguments = {"--video=none",
                                          "--unpaced",
                                          "--frames=" + (run / "frames").string(),
                                          "--checksums=" + (run / "log.txt").string(),
                                          "--record=" + (run / "run.gif").string(),
                                          "--screenshot=f100:" + (run / "shot.png").string()};
    if (knobs) {
      for (const char* option : {"--brightness=40", "--contrast=-30", "--saturation=60",
                                 "--filter=crt", "--record-filter=exact"})
        arguments.push_back(option);
    }
    const auto result = RunIntroProgram(arguments);
    ASSERT_EQ(result.status, 0) << result.standardError;
    for (const char* name :
         {"frames/title.png", "frames/frame-0150.png", "log.txt", "run.gif", "shot.png"})
      outputs[knobs].push_back(testing_support::ReadContents(run / name));
  }
  EXPECT_EQ(outputs[1], outputs[0]);

  const fs::path crt = directory / "crt.png";
  const auto result =
      RunIntroProgram({"--video=none", "--unpaced", "--brightness=40", "--screenshot-filter=crt",
                       "--screenshot=f100:" + crt.string()});
  ASSERT_EQ(result.status, 0) << result.standardError;
  EXPECT_GT(fs::file_size(crt), 3 * outputs[0].back().size()) << "1600x1200 RGB";
}

TEST(Program, UsageErrorsExitWithStatusTwoBeforeAnythingIsShown) {
  const TemporaryDirectory directory("app-usage");
  std::ofstream(directory / "file") << "x";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int lines;
  };
  const Case cases[] = {
      {{"--bogus"},
       "vgaintro: unknown option '--bogus'\nTry 'vgaintro --help' for more information.\n",
       2},
      {{"--fps=0"}, "vgaintro: invalid frame rate '0'", 2},
      {{"--video=none", "--frames=" + (directory / "file/sub").string()},
       "vgaintro: cannot create frame directory",
       1},
      {{"--video=none", "--checksums=" + (directory / "missing/log.txt").string()},
       "vgaintro: cannot write checksum log",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto result = RunIntroProgram(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError.rfind(c.message, 0), 0u) << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), c.lines);
    EXPECT_EQ(result.standardOutput, "");
  }
}

TEST(Program, HelpAndVersion) {
  const auto help = RunIntroProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.standardOutput.rfind("Usage: vgaintro", 0), 0u);
  const auto version = RunIntroProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.standardOutput.rfind("vgaintro ", 0), 0u);
}

}  // namespace

namespace {

using testing_support::RunOptions;

RunOptions InputFrom(const std::string& file) {
  RunOptions options;
  options.inputFile = file;
  return options;
}
RunOptions InputPiped(const std::string& text) {
  RunOptions options;
  options.pipeInput = true;
  options.pipedInput = text;
  return options;
}
RunOptions OutputPiped() {
  RunOptions options;
  options.pipeOutput = true;
  return options;
}
RunOptions NoVideoDriver() {
  RunOptions options;
  options.environment = {"SDL_VIDEODRIVER=nonexistent"};
  return options;
}

// The title card's note, as a redirected standard output receives it.
const std::string kNote = std::string(effects::kNote) + "\r\n";

TEST(Redirection, TextGoesToRedirectedStandardOutputInsteadOfTheScreen) {
  const auto toFile = RunIntroProgram({"--video=none"});
  ASSERT_EQ(toFile.status, 0) << toFile.standardError;
  const std::string& out = toFile.standardOutput;
  ASSERT_EQ(out.size(), kNote.size() + 264 * 80 * 3);
  EXPECT_EQ(out.substr(0, kNote.size()), kNote);
  // Per frame 80 lines of one character: upper and lower line of column 1, then of column 2...
  auto line = [&](int frame, int index) {
    return out.substr(kNote.size() + ((frame - 1) * 80 + index) * 3, 3);
  };
  for (int i = 0; i < 80; ++i)
    ASSERT_EQ(line(1, i), " \r\n") << "frame 1 shows only blanks, line " << i;
  EXPECT_EQ(line(2, 79), "F\r\n") << "the message enters at the lower line of column 40";
  EXPECT_EQ(line(2, 78), " \r\n");
  EXPECT_NE(out.find("\xDB\r\n"), std::string::npos) << "the blocks are code page 437 byte 219";

  const auto toPipe = RunIntroProgram({"--video=none"}, OutputPiped());
  EXPECT_EQ(toPipe.status, 0);
  EXPECT_EQ(toPipe.standardOutput, out) << "a pipe gets the same bytes as a file";
}

TEST(Redirection, RedirectedInputEndsTheSceneAfterOneFrame) {
  const TemporaryDirectory directory("app-input");
  std::ofstream(directory / "empty");
  std::ofstream(directory / "one") << "x";
  const std::string log = (directory / "log.txt").string();
  struct Case {
    const char* name;
    RunOptions options;
    std::size_t pictures;
  };
  const Case cases[] = {
      {"empty file", InputFrom((directory / "empty").string()), 2},
      {"one-byte file", InputFrom((directory / "one").string()), 2},
      {"pipe", InputPiped("x\n"), 2},
      {"closed pipe", InputPiped(""), 2},
      {"/dev/null is the console", RunOptions{}, 265},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunIntroProgram({"--video=none", "--checksums=" + log}, c.options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(ReadLines(log).size(), c.pictures) << "the title card and the frames shown";
  }
}

TEST(Failures, NoDisplayForTheWindowIsIllegalFunctionCall) {
  const auto result = RunIntroProgram({"--video=window"}, NoVideoDriver());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.standardError.find("vgaintro: cannot open the window: "), std::string::npos)
      << result.standardError;
  EXPECT_EQ(
      result.standardOutput.rfind("\r\nIllegal function call in module INTRO    at address ", 0),
      0u)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find("Hit any key"), std::string::npos)
      << "no prompt with output redirected";
}

TEST(Failures, DefaultVideoFallsBackToHeadlessWithOneLine) {
  const auto result = RunIntroProgram({}, NoVideoDriver());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standardError.rfind("vgaintro: no display (", 0), 0u) << result.standardError;
  EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

}  // namespace

namespace {

TEST(Failures, AChecksumLogOnADeviceIsRefusedOnceAndTheDeviceStays) {
  // The log is written as a new regular file and renamed into place; a device under its name
  // would be replaced (in /dev, by root) or written through, so it is refused before the run.
  // A log that fills the disk mid-run is reported once too (see FullDisk).
  for (const char* device : {"/dev/full", "/dev/null", "/dev/stdout"}) {
    SCOPED_TRACE(device);
    const fs::file_type type = fs::symlink_status(device).type();
    const auto result =
        RunIntroProgram({"--video=none", "--unpaced", std::string("--checksums=") + device});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, std::string("vgaintro: cannot write checksum log '") + device +
                                        "': it exists and is not a regular file\n");
    EXPECT_EQ(fs::symlink_status(device).type(), type);
  }
}

}  // namespace

namespace {

TEST(Signals, AStopSignalEndsTheProgramAsANormalEndWould) {
  // Standard input is a pipe that stays open and silent, so the first key poll waits in the
  // read; each signal must end that wait and the program, with status 0. The signal is sent
  // once the pending log holds the first frame's line, that is at the first key poll.
  const TemporaryDirectory directory("app-signals");
  const std::string log = (directory / "log.txt").string();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    RunOptions options = InputPiped("");
    options.keepInputOpen = true;
    options.signal = signal;
    options.signalAfterMilliseconds = 50;
    options.signalWhen = PendingFileHasLines(log, 2);
    options.timeoutMilliseconds = 90'000;
    const auto result = RunIntroProgram({"--video=none", "--checksums=" + log}, options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(ReadLines(log).size(), 2u) << "the title card and the first frame were kept";
  }
}

// --loop without a display: pass after pass until a stop, every pass in the checksum log with
// the reference's lines, the frames written once (the first pass's).
TEST(Program, LoopLogsEveryPassAndWritesTheFramesOnce) {
  const TemporaryDirectory directory("app-loop");
  const std::string log = (directory / "log.txt").string();
  const fs::path frames = directory / "frames";
  RunOptions options;
  options.signal = SIGINT;
  options.signalWhen = PendingFileHasLines(log, 3 * 265);
  options.timeoutMilliseconds = 90'000;
  const auto result = RunIntroProgram({"--video=none", "--console=terminal", "--loop",
                                       "--checksums=" + log, "--frames=" + frames.string()},
                                      options);
  EXPECT_EQ(result.status, 0) << result.standardError;
  const std::vector<std::string> lines = ReadLines(log);
  const std::vector<std::string> expected =
      ReadLines(fs::path(INTRO_SOURCE_DIR) / "tests/expected/frames.crc");
  ASSERT_EQ(expected.size(), 265u);
  ASSERT_GE(lines.size(), 3 * expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lines[i], expected[i % expected.size()]) << "pass " << i / expected.size() + 1;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 265);
}

}  // namespace
