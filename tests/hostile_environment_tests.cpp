// The whole program against what a hostile tester, a script or another local user can do to
// it: links and FIFOs planted where it writes, full disks, closed or broken standard streams,
// a reader that never reads, signals at bad moments. Whatever happens, it writes nowhere it was
// not told to, leaves no half-written file under a final name, never hangs, and its exit
// status says whether its outputs are complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/record/frame_capture.h"
#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::EntryNames;
using testing_support::PendingFileHasLines;
using testing_support::ReadContents;
using testing_support::RunIntroProgram;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TemporaryDirectory;

constexpr int kPictures = 265;  // the title card and 264 frames

// The checksum log of an undisturbed headless run, to compare disturbed ones with.
std::string LogOfARun(const RunOptions& options) {
  const TemporaryDirectory scratch("hostile-reference");
  const fs::path& directory = scratch.path;
  RunIntroProgram({"--video=none", "--unpaced", "--checksums=" + (directory / "log.txt").string()},
                  options);
  std::string text = ReadContents(directory / "log.txt");
  return text;
}

// With standard output redirected, as the tests run it.
const std::string& ReferenceLog() {
  static const std::string log = LogOfARun({});
  return log;
}

// --- Files it writes -------------------------------------------------------------------------

TEST(HostileFiles, LinksAndFifosPlantedInTheFrameDirectoryAreNeverOpened) {
  // Another user who owns the directory places a link to the victim's file, or a FIFO, under
  // a name the program uses or used to use. The victim stays intact, the run does not hang,
  // and every frame arrives as a file of its own inside the directory.
  enum class Kind { kLinkToVictim, kFifo };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {".intro-write-test", Kind::kLinkToVictim},   {".intro-write-test", Kind::kFifo},
      {"frame-0007.png.part", Kind::kLinkToVictim}, {"frame-0007.png.part", Kind::kFifo},
      {"frame-0007.png", Kind::kLinkToVictim},      {"frame-0007.png", Kind::kFifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.kind == Kind::kFifo ? " as a FIFO" : " as a link"));
    const TemporaryDirectory scratch("hostile-planted");
    const fs::path& root = scratch.path;
    const fs::path frames = root / "frames", victim = root / "victim", planted = frames / c.name;
    fs::create_directories(frames);
    std::ofstream(victim) << "precious";
    if (c.kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    } else {
      fs::create_symlink(victim, planted);
    }
    RunOptions options;
    options.timeoutMilliseconds = 20'000;
    const RunResult result =
        RunIntroProgram({"--video=none", "--unpaced", "--frames=" + frames.string()}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(ReadContents(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(frames / "frame-0007.png")));
    if (std::string(c.name) != "frame-0007.png") {
      EXPECT_EQ(fs::symlink_status(planted).type(),
                c.kind == Kind::kFifo ? fs::file_type::fifo : fs::file_type::symlink)
          << "what was planted is left alone";
    }
    EXPECT_EQ(EntryNames(frames).size(),
              kPictures + (std::string(c.name) == "frame-0007.png" ? 0u : 1u));
  }
}

TEST(HostileFiles, TheChecksumLogIsNeverWrittenThroughALinkOrIntoAFifo) {
  // Only a regular file under the log's name is replaced; anything else is refused before
  // the run, and a link's target is neither written nor created.
  enum class Kind { kLinkToVictim, kDanglingLink, kFifo };
  struct Case {
    const char* name;
    Kind kind;
    std::string reason;
  };
  const Case cases[] = {
      {"link to a file", Kind::kLinkToVictim, "it exists and is not a regular file"},
      {"dangling link", Kind::kDanglingLink, "No such file or directory"},
      {"FIFO", Kind::kFifo, "it exists and is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory scratch("hostile-log-planted");
    const fs::path& root = scratch.path;
    const fs::path log = root / "log.txt", victim = root / "victim";
    if (c.kind == Kind::kLinkToVictim) std::ofstream(victim) << "precious";
    if (c.kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
    } else {
      fs::create_symlink(victim, log);
    }
    RunOptions options;
    options.timeoutMilliseconds = 20'000;
    const RunResult result =
        RunIntroProgram({"--video=none", "--unpaced", "--checksums=" + log.string()}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError,
              "intro: cannot write checksum log '" + log.string() + "': " + c.reason + "\n");
    if (c.kind == Kind::kLinkToVictim) {
      EXPECT_EQ(ReadContents(victim), "precious");
    } else {
      EXPECT_FALSE(fs::exists(victim)) << "a dangling link does not create its target";
    }
    EXPECT_EQ(EntryNames(root).size(), c.kind == Kind::kLinkToVictim ? 2u : 1u)
        << "no temporary left";
  }
}

TEST(HostileFiles, AnOldLogStaysAsItWasUnlessTheRunSucceeds) {
  // A failed run (no display for --video=window) and runs killed by SIGQUIT or SIGKILL while
  // waiting on their input: the old log is untouched and no temporary stays behind with it.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    RunOptions options;
    int status;
    int signal;
  };
  RunOptions noDisplay;
  noDisplay.environment = {"SDL_VIDEODRIVER=nonexistent"};
  const auto killedWhileWaiting = [](int signal) {
    RunOptions options;
    options.pipeInput = true;
    options.keepInputOpen = true;
    options.signal = signal;
    return options;
  };
  const Case cases[] = {
      {"failed run", {"--video=window"}, noDisplay, 1, 0},
      {"SIGQUIT", {"--video=none"}, killedWhileWaiting(SIGQUIT), -1, SIGQUIT},
      {"SIGKILL", {"--video=none"}, killedWhileWaiting(SIGKILL), -1, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory scratch("hostile-old-log");
    const fs::path& root = scratch.path;
    std::ofstream(root / "log.txt") << "the old log\n";
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--checksums=" + (root / "log.txt").string());
    RunOptions options = c.options;
    // Killed at the first key poll, once the pending log holds the title card's and the first
    // frame's lines.
    if (options.signal != 0)
      options.signalWhen = PendingFileHasLines((root / "log.txt").string(), 2);
    const RunResult result = RunIntroProgram(arguments, options);
    EXPECT_EQ(result.status, c.status) << result.standardError;
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(ReadContents(root / "log.txt"), "the old log\n");
    if (c.signal == 0) {
      EXPECT_EQ(EntryNames(root), std::vector<std::string>{"log.txt"});
    }
  }
}

TEST(HostileFiles, AFailedRunRemovesTheFrameDirectoriesItMade) {
  const TemporaryDirectory scratch("hostile-made");
  const fs::path& root = scratch.path;
  RunOptions noDisplay;
  noDisplay.environment = {"SDL_VIDEODRIVER=nonexistent"};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    RunOptions options;
    int status;
  };
  const Case cases[] = {
      {"a later check fails",
       {"--video=none", "--frames=" + (root / "new/a/b").string(),
        "--checksums=" + (root / "missing/log").string()},
       {},
       2},
      {"the run fails",
       {"--video=window", "--frames=" + (root / "new/a/b").string()},
       noDisplay,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunIntroProgram(c.arguments, c.options);
    EXPECT_EQ(result.status, c.status) << result.standardError;
    EXPECT_EQ(EntryNames(root), std::vector<std::string>{});
  }
}

TEST(HostileFiles, OutputPathsGetTheRightReasonOnce) {
  const TemporaryDirectory scratch("hostile-reasons");
  const fs::path& root = scratch.path;
  fs::create_directories(root / "dir");
  fs::create_symlink("nowhere", root / "dangling");
  fs::create_symlink("loop", root / "loop");
  struct Case {
    std::string argument;
    std::string message;
  };
  const std::string r = root.string() + "/";
  const Case cases[] = {
      {"--frames=" + r + "dangling",
       "cannot use '" + r + "dangling' as frame directory: No such file or directory"},
      {"--frames=" + r + "loop",
       "cannot use '" + r + "loop' as frame directory: Too many levels of symbolic links"},
      {"--checksums=" + r + "dir", "cannot write checksum log '" + r + "dir': Is a directory"},
      {"--checksums=" + r + "dir/", "cannot write checksum log '" + r + "dir/': Is a directory"},
      {"--checksums=" + r + "dangling",
       "cannot write checksum log '" + r + "dangling': No such file or directory"},
      {"--checksums=" + r + "loop",
       "cannot write checksum log '" + r + "loop': Too many levels of symbolic links"},
      {"--checksums=" + r + "dangling/log",
       "cannot write checksum log '" + r + "dangling/log': No such file or directory"},
      {"--checksums=" + r + "loop/log",
       "cannot write checksum log '" + r + "loop/log': Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const RunResult result = RunIntroProgram({"--video=none", c.argument});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "intro: " + c.message + "\n");
  }
  EXPECT_EQ(EntryNames(root), (std::vector<std::string>{"dangling", "dir", "loop"}));
  EXPECT_TRUE(fs::is_empty(root / "dir"));
}

// --- Full disks --------------------------------------------------------------------------------

// A run with a small tmpfs at ROOT/disk, seeded from ROOT/seed; its contents afterwards are
// in ROOT/disk.after.
RunResult RunOnSmallDisk(const fs::path& root, int kilobytes,
                         const std::vector<std::string>& arguments, RunOptions options = {}) {
  fs::create_directories(root / "disk");
  fs::create_directories(root / "seed");
  options.smallDisk = (root / "disk").string();
  options.smallDiskKilobytes = kilobytes;
  options.smallDiskSeed = (root / "seed").string();
  return RunIntroProgram(arguments, options);
}

TEST(FullDisk, TheChecksumLogEndsTheRunAtOnceAndLeavesTheOldLog) {
  // 8 KiB of tmpfs: the old log takes one page, the new one gets the other, 4096 bytes.
  const TemporaryDirectory scratch("hostile-full-log");
  const fs::path& root = scratch.path;
  fs::create_directories(root / "seed");
  std::ofstream(root / "seed" / "log.txt") << "the old log\n";
  fs::create_directories(root / "frames");
  const std::string log = (root / "disk/log.txt").string();
  const RunResult result = RunOnSmallDisk(root, 8,
                                          {"--video=none", "--unpaced", "--checksums=" + log,
                                           "--frames=" + (root / "frames").string()});
  if (result.smallDiskUnavailable) GTEST_SKIP() << result.standardError;
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.standardError,
            "intro: cannot write checksum log '" + log + "': No space left on device\n")
      << "said once";
  EXPECT_EQ(EntryNames(root / "disk.after"), std::vector<std::string>{"log.txt"});
  EXPECT_EQ(ReadContents(root / "disk.after/log.txt"), "the old log\n");
  // The run stopped soon after the first line that did not fit: the lines are written a few
  // pictures at a time, and the run ends at the write that fails. The title's line is 24
  // bytes, each frame's 29, and the frames sink took each picture just before the log did.
  const int last = static_cast<int>(EntryNames(root / "frames").size()) - 2;
  const int batch = static_cast<int>(platform::record::ChecksumLog::kLinesPerWrite);
  EXPECT_LE(24 + 29 * (last - batch), 4096) << last;
  EXPECT_GT(24 + 29 * last, 4096) << last;
}

TEST(FullDisk, FramesEndTheRunWithThePathAndLeaveNothingHalfWritten) {
  const TemporaryDirectory scratch("hostile-full-frames");
  const fs::path& root = scratch.path;
  const std::string disk = (root / "disk").string();
  const RunResult result =
      RunOnSmallDisk(root, 96, {"--video=none", "--unpaced", "--frames=" + disk});
  if (result.smallDiskUnavailable) GTEST_SKIP() << result.standardError;
  EXPECT_EQ(result.status, 2);
  const std::regex message("intro: cannot write frame '" + disk +
                           "/frame-([0-9]{4})\\.png': No space left on device\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(result.standardError, match, message)) << result.standardError;
  const int failed = std::stoi(match[1]);
  const auto names = EntryNames(root / "disk.after");
  ASSERT_EQ(static_cast<int>(names.size()), failed)
      << "the title and the frames before the one that failed";
  EXPECT_EQ(names.back(), "title.png");
  for (int frame = 1; frame < failed; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    EXPECT_EQ(names[static_cast<std::size_t>(frame - 1)], name);
  }
}

TEST(FullDisk, FramesInADirectoryTheRunMadeGoWithIt) {
  const TemporaryDirectory scratch("hostile-full-new");
  const fs::path& root = scratch.path;
  const RunResult result = RunOnSmallDisk(
      root, 96, {"--video=none", "--unpaced", "--frames=" + (root / "disk/new/frames").string()});
  if (result.smallDiskUnavailable) GTEST_SKIP() << result.standardError;
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.standardError.find("No space left on device"), std::string::npos)
      << result.standardError;
  EXPECT_EQ(EntryNames(root / "disk.after"), std::vector<std::string>{});
}

// --- Standard output and standard error --------------------------------------------------------

TEST(LostOutput, AnOutputThatCannotBeWrittenEndsWithStatusTwo) {
  // The redirected text of a run into a closed pipe or onto a full disk, and --help and
  // --version into /dev/full, end with the reason on standard error and status 2.
  const TemporaryDirectory scratch("hostile-lost");
  const fs::path& root = scratch.path;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    RunOptions options;
    std::string reason;
    bool smallDisk;
  };
  RunOptions brokenPipe;
  brokenPipe.brokenOutputPipe = true;
  RunOptions devFull;
  devFull.outputFile = "/dev/full";
  RunOptions fullDisk;
  fullDisk.outputFile = (root / "disk/out.txt").string();
  const Case cases[] = {
      {"closed pipe", {"--video=none"}, brokenPipe, "Broken pipe", false},
      {"full disk", {"--video=none", "--unpaced"}, fullDisk, "No space left on device", true},
      {"--help", {"--help"}, devFull, "No space left on device", false},
      {"--version", {"--version"}, devFull, "No space left on device", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options = c.options;
    options.timeoutMilliseconds = 20'000;
    const RunResult result = c.smallDisk ? RunOnSmallDisk(root, 8, c.arguments, options)
                                         : RunIntroProgram(c.arguments, options);
    if (result.smallDiskUnavailable) continue;
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "intro: cannot write standard output: " + c.reason + "\n");
  }
}

TEST(LostOutput, ClosedStandardDescriptorsAreTakenByDevNullNotByTheLog) {
  // With 0, 1 or 2 closed, the log would get that number; the intro's text, its messages or
  // its input would then be the log. Each now starts on /dev/null: the console for input and
  // output, so the run is whole and the log holds its lines and nothing else. (With output on
  // the console, the text is drawn on the picture.)
  const TemporaryDirectory scratch("hostile-closed");
  const fs::path& root = scratch.path;
  const std::string log = (root / "log.txt").string();
  RunOptions outputOnDevNull;
  outputOnDevNull.discardOutput = true;
  const std::string textOnThePicture = LogOfARun(outputOnDevNull);
  for (const int fd : {0, 1, 2}) {
    SCOPED_TRACE(fd);
    RunOptions options;
    options.closedDescriptors = {fd};
    options.environment = {"SDL_VIDEODRIVER=nonexistent"};  // one line to standard error
    const RunResult result = RunIntroProgram({"--unpaced", "--checksums=" + log}, options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(ReadContents(log), fd == 1 ? textOnThePicture : ReferenceLog());
  }
}

// --- Signals ---------------------------------------------------------------------------------

TEST(Signals, AStopSignalEndsAWriteBlockedOnAFullPipe) {
  // Standard output is a 4 KiB pipe that nobody reads; it fills within the first frames and
  // the write blocks. Each stop signal still ends the run as a normal end, status 0.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    RunOptions options;
    options.stalledOutputPipeBytes = 4096;
    options.signal = signal;
    options.signalAfterMilliseconds = 200;  // the first frames, into the full pipe
    options.signalOnceOutputWritten = true;
    options.timeoutMilliseconds = 90'000;
    const RunResult result = RunIntroProgram({"--video=none"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
  }
}

}  // namespace
