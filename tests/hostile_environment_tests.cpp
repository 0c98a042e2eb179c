// The whole program against what a hostile tester, a script or another local user can do to
// it: links and FIFOs planted where it writes, full disks, closed or broken standard streams,
// a reader that never reads, signals at bad moments. Whatever happens, it writes nowhere it was
// not told to, leaves no half-written file under a final name, never hangs, and its exit
// status says whether its outputs are complete.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/quoted_text.h"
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
using testing_support::TemporariesUnder;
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
              "vgaintro: cannot write checksum log '" + log.string() + "': " + c.reason + "\n");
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
    EXPECT_EQ(result.standardError, "vgaintro: " + c.message + "\n");
  }
  EXPECT_EQ(EntryNames(root), (std::vector<std::string>{"dangling", "dir", "loop"}));
  EXPECT_TRUE(fs::is_empty(root / "dir"));
}

TEST(HostileFiles, OneFileUnderTwoSpellingsIsRefused) {
  // The options refuse two outputs spelled alike; spelled otherwise, the file they name is
  // found the same once the directories exist: through "..", a relative and an absolute path,
  // a linked directory, or a screenshot named like a frame in the frames directory. Refused
  // before the run, with nothing made left behind.
  const TemporaryDirectory scratch("hostile-spellings");
  const fs::path& root = scratch.path;
  fs::create_directories(root / "sub");
  fs::create_directories(root / "frames");
  fs::create_directory_symlink("sub", root / "link");
  const std::string r = root.string() + "/";
  const std::string relative = fs::relative(root, fs::current_path()).string() + "/";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--checksums=" + r + "s.png", "--screenshot=title:" + r + "sub/../s.png"},
       "'--checksums' and '--screenshot' both write '" + r + "sub/../s.png'"},
      {{"--checksums=" + r + "s.png", "--screenshot=title:" + relative + "s.png"},
       "'--checksums' and '--screenshot' both write '" + relative + "s.png'"},
      {{"--record=" + r + "sub/run.gif", "--checksums=" + r + "link/run.gif"},
       "'--checksums' and '--record' both write '" + r + "sub/run.gif'"},
      {{"--screenshot=f3:" + r + "sub/a.png", "--screenshot=f9:" + r + "link/a.png"},
       "'--screenshot' and '--screenshot' both write '" + r + "link/a.png'"},
      {{"--frames=" + r + "frames", "--screenshot=f3:" + r + "sub/../frames/frame-0003.png"},
       "'--frames' and '--screenshot' both write '" + r + "sub/../frames/frame-0003.png'"},
      {{"--frames=" + r + "new/frames", "--screenshot=title:" + r + "new/../new/frames/title.png"},
       "'--frames' and '--screenshot' both write '" + r + "new/../new/frames/title.png'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::vector<std::string> arguments = {"--video=none"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunIntroProgram(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "vgaintro: " + c.message + "\n");
    EXPECT_EQ(EntryNames(root), (std::vector<std::string>{"frames", "link", "sub"}));
    EXPECT_TRUE(fs::is_empty(root / "sub"));
    EXPECT_TRUE(fs::is_empty(root / "frames"));
  }
}

TEST(HostileFiles, AFramesDirectoryHoldsOneRun) {
  // An earlier, whole run is in the directory, with a file of another name and one frame
  // replaced by a link to another file. A shorter run (a key after frame 12) leaves its own
  // frames only: the later ones go, the link itself rather than what it leads to, and the other
  // file stays. A run that fails changes nothing of the earlier run's.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    int lastFrame;  // the last frame file left
  };
  const Case cases[] = {
      {"a shorter run", {"--press=x@f12"}, 0, 12},
      {"a failed run", {"--press=x@f12", "--checksums=/nonexistent/log"}, 2, kPictures - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory scratch("hostile-earlier-run");
    const fs::path& root = scratch.path;
    const fs::path frames = root / "frames";
    fs::create_directories(frames);
    for (int frame = 0; frame < kPictures; ++frame)
      std::ofstream(frames / platform::record::PngFrames::FileName(frame)) << "earlier";
    std::ofstream(frames / "notes.txt") << "mine";
    std::ofstream(root / "victim") << "precious";
    fs::remove(frames / "frame-0200.png");
    fs::create_symlink(root / "victim", frames / "frame-0200.png");
    std::vector<std::string> arguments = {"--video=none", "--unpaced",
                                          "--frames=" + frames.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunIntroProgram(arguments);
    EXPECT_EQ(result.status, c.status) << result.standardError;
    std::vector<std::string> expected;
    for (int frame = 1; frame <= c.lastFrame; ++frame)
      expected.push_back(platform::record::PngFrames::FileName(frame));
    expected.push_back("notes.txt");
    expected.push_back("title.png");
    EXPECT_EQ(EntryNames(frames), expected);
    EXPECT_EQ(ReadContents(root / "victim"), "precious");
    EXPECT_EQ(ReadContents(frames / "notes.txt"), "mine");
    EXPECT_EQ(ReadContents(frames / "frame-0012.png") == "earlier", c.status != 0);
  }
}

TEST(HostileFiles, EveryMessageShowsTheTextItQuotesEscaped) {
  // A name with ESC, BEL and a line end in it would rewrite the terminal the message is read
  // on. Every message shows such a byte as \xNN and is one line.
  const TemporaryDirectory scratch("hostile-escapes");
  const fs::path& root = scratch.path;
  const std::string odd = "a\x1B[2J\a\nb";
  const std::string shown = "a\\x1b[2J\\x07\\x0ab";
  std::ofstream(root / "file") << "a file, not a directory";
  const std::string r = root.string() + "/";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string message;
  };
  const Case cases[] = {
      {{"--video=none", "--record=" + r + odd + "/run.gif"},
       {},
       "cannot record '" + r + shown + "/run.gif': No such file or directory"},
      {{"--video=none", "--checksums=" + r + odd + "/log.txt"},
       {},
       "cannot write checksum log '" + r + shown + "/log.txt': No such file or directory"},
      {{"--video=none", "--screenshot=title:" + r + odd + "/s.png"},
       {},
       "cannot write screenshot '" + r + shown + "/s.png': No such file or directory"},
      {{"--video=none", "--frames=" + r + "file/" + odd},
       {},
       "cannot create frame directory '" + r + "file/" + shown + "': Not a directory"},
      {{"--video=window", "--capture-dir=" + r + odd},
       {},
       "cannot use capture directory '" + r + shown + "': No such file or directory"},
      {{"--unpaced", "--press=x@title"}, {"SDL_VIDEODRIVER=" + odd}, "no display (" + shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Quoted(c.arguments.back()));
    RunOptions options;
    options.environment = c.environment;
    const RunResult result = RunIntroProgram(c.arguments, options);
    EXPECT_TRUE(result.standardError.starts_with("vgaintro: " + c.message)) << result.standardError;
    const auto control =
        std::find_if(result.standardError.begin(), result.standardError.end(), [](char byte) {
          const auto code = static_cast<unsigned char>(byte);
          return code < 0x20 && byte != '\n';
        });
    EXPECT_EQ(control, result.standardError.end()) << "a raw control byte";
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
  }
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
  const RunResult result =
      RunOnSmallDisk(root, 8,
                     {"--video=none", "--unpaced", "--quiet", "--checksums=" + log,
                      "--frames=" + (root / "frames").string()});
  if (result.smallDiskUnavailable) GTEST_SKIP() << result.standardError;
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.standardError,
            "vgaintro: cannot write checksum log '" + log + "': No space left on device\n")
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
      RunOnSmallDisk(root, 96, {"--video=none", "--unpaced", "--quiet", "--frames=" + disk});
  if (result.smallDiskUnavailable) GTEST_SKIP() << result.standardError;
  EXPECT_EQ(result.status, 2);
  const std::regex message("vgaintro: cannot write frame '" + disk +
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

// --- Limits ------------------------------------------------------------------------------------

TEST(Limits, AFileSizeLimitEndsTheRunWithTheReasonAndLeavesNothing) {
  // Under ulimit -f every output passes the limit within its first pictures. The write fails
  // (SIGXFSZ does not end the process), the run ends with the reason and status 2, and neither
  // a temporary nor a directory the run made is left.
  const TemporaryDirectory scratch("hostile-file-size");
  const fs::path& root = scratch.path;
  const std::string r = root.string() + "/";
  struct Case {
    std::string argument;
    std::string message;  // up to the path's end
  };
  const Case cases[] = {
      {"--frames=" + r + "new/frames", "cannot write frame '" + r + "new/frames/"},
      {"--checksums=" + r + "log.txt", "cannot write checksum log '" + r + "log.txt"},
      {"--record=" + r + "run.gif", "cannot record '" + r + "run.gif"},
      {"--record=" + r + "run.mp4", "cannot record '" + r + "run.mp4"},
      {"--record=" + r + "run.mkv", "cannot record '" + r + "run.mkv"},
      {"--screenshot=f3:" + r + "shot.png", "cannot write screenshot '" + r + "shot.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    RunOptions options;
    options.limits = {{RLIMIT_FSIZE, 1024}};
    options.discardOutput = true;
    options.timeoutMilliseconds = 60'000;
    const RunResult result = RunIntroProgram({"--video=none", "--unpaced", c.argument}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.standardError.starts_with("vgaintro: " + c.message)) << result.standardError;
    EXPECT_TRUE(result.standardError.ends_with("': File too large\n")) << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << "said once";
    EXPECT_EQ(EntryNames(root), std::vector<std::string>{});
  }
}

TEST(Limits, LongNamesAreWrittenOrRefusedBeforeTheRun) {
  // Names the file system takes (up to 255 bytes) are written, whatever the temporary's extra
  // bytes; a screenshot name it does not take is refused before the run, once, and nothing is
  // made.
  const TemporaryDirectory scratch("hostile-long-names");
  const fs::path& root = scratch.path;
  const auto named = [&root](std::size_t length, const std::string& end) {
    return (root / (std::string(length - end.size(), 'n') + end)).string();
  };
  struct Case {
    const char* name;
    std::string argument;
    std::string written;  // the file the run makes, or empty when it is refused
  };
  const Case cases[] = {
      {"a log of 238 bytes", "--checksums=" + named(238, ".txt"), named(238, ".txt")},
      {"a log of 255 bytes", "--checksums=" + named(255, ".txt"), named(255, ".txt")},
      {"a GIF of 255 bytes", "--record=" + named(255, ".gif"), named(255, ".gif")},
      {"a screenshot of 255 bytes", "--screenshot=f2:" + named(255, ".png"), named(255, ".png")},
      {"a screenshot of 256 bytes", "--screenshot=f2:" + named(256, ".png"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = (root / "log.txt").string();
    std::vector<std::string> arguments = {"--video=none", "--unpaced", c.argument};
    if (c.written.empty()) arguments.push_back("--checksums=" + log);
    const RunResult result = RunIntroProgram(arguments);
    if (c.written.empty()) {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.standardError, "vgaintro: cannot write screenshot '" + named(256, ".png") +
                                          "': File name too long\n");
      EXPECT_EQ(EntryNames(root), std::vector<std::string>{});
    } else {
      EXPECT_EQ(result.status, 0) << result.standardError;
      EXPECT_EQ(EntryNames(root), std::vector<std::string>{fs::path(c.written).filename()});
      fs::remove(c.written);
    }
  }
}

TEST(Limits, ManyScreenshotsInOneDirectoryTakeOneDescriptor) {
  // Under a limit of 64 open files, 100 screenshots into one directory: the directory is opened
  // once, not once per picture.
  const TemporaryDirectory scratch("hostile-descriptors");
  std::vector<std::string> arguments = {"--video=none", "--unpaced"};
  for (int frame = 1; frame <= 100; ++frame)
    arguments.push_back("--screenshot=f" + std::to_string(frame) + ":" +
                        (scratch.path / ("s" + std::to_string(frame) + ".png")).string());
  RunOptions options;
  options.limits = {{RLIMIT_NOFILE, 64}};
  const RunResult result = RunIntroProgram(arguments, options);
  EXPECT_EQ(result.status, 0) << result.standardError;
  EXPECT_EQ(EntryNames(scratch.path).size(), 100u);
}

// A run as a user of its own under `ulimit -u processes`, which counts its threads too. The leak
// check at the end of a sanitized run starts a thread of its own, which the limit refuses; the
// sanitizers' other checks stay.
RunOptions UnderProcessLimit(unsigned long processes) {
  RunOptions options;
  options.unprivileged = true;
  options.limits = {{RLIMIT_NPROC, processes}};
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  options.timeoutMilliseconds = 120'000;
  return options;
}

// What an encoder writes when it runs fewer threads than it wanted: nothing when it runs all.
std::string ShortfallLine(const std::string& encoder, int threads, int wanted) {
  if (threads == wanted) return "";
  return "vgaintro: the " + encoder + " encoder runs " + std::to_string(threads) +
         (threads == 1 ? " thread" : " threads") + ", not " + std::to_string(wanted) +
         ": the process can start no more\n";
}

TEST(Limits, UnderAThreadLimitTheEncoderRunsFewerThreadsAndSaysSo) {
  // RLIMIT_NPROC counts the program's threads with its process (for a user other than root).
  // The MP4 encoder gets as many threads as can be started, down to one, which starts none;
  // the recording is made (of 40 frames, to be quick), and a line says the encoder runs fewer
  // threads than it would.
  const int wanted = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  struct Case {
    unsigned long processes;
    int threads;  // the encoder's, as the note says
  };
  const Case cases[] = {{1, 1}, {6, std::min(2, wanted)}, {64, wanted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ulimit -u " << c.processes);
    const TemporaryDirectory scratch("hostile-threads");
    fs::permissions(scratch.path, fs::perms::all);
    const RunOptions options = UnderProcessLimit(c.processes);
    const RunResult result = RunIntroProgram({"--video=none", "--quiet", "--press=x@f40",
                                              "--record=" + (scratch.path / "run.mp4").string()},
                                             options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, ShortfallLine("MP4", c.threads, wanted));
    EXPECT_EQ(EntryNames(scratch.path), std::vector<std::string>{"run.mp4"});
  }
}

TEST(Limits, UnderAThreadLimitTheMkvIsCodedOnFewerThreadsAndIsTheSame) {
  // The MKV's pictures are coded on one thread per processor the process may run on (up to 8;
  // on one processor, on the run's own thread). Under a limit it starts as many as it can, down
  // to none, and a line says so; the file decodes to every picture of the run and its coded
  // pictures are those of a run without the limit.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int processors = std::clamp(CPU_COUNT(&allowed), 1, 8);
  const int wanted = processors == 1 ? 1 : processors;
  struct Case {
    unsigned long processes;
    int threads;  // the encoder's, as the note says
  };
  const Case cases[] = {{64, wanted}, {1, 1}, {3, std::min(2, wanted)}};
  std::vector<std::vector<std::uint8_t>> unlimited;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ulimit -u " << c.processes);
    const TemporaryDirectory scratch("hostile-mkv-threads");
    fs::permissions(scratch.path, fs::perms::all);
    const RunOptions options = UnderProcessLimit(c.processes);
    const fs::path path = scratch.path / "run.mkv";
    const RunResult result = RunIntroProgram(
        {"--video=none", "--quiet", "--unpaced", "--record=" + path.string()}, options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, ShortfallLine("MKV", c.threads, wanted));
    std::vector<std::vector<std::uint8_t>> packets;
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
      packets.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    EXPECT_EQ(packets.size(), 265u) << "the title card and 264 frames";
    if (unlimited.empty()) {
      unlimited = packets;
    } else {
      EXPECT_TRUE(packets == unlimited) << "the coded pictures differ from the unlimited run's";
    }
  }
}

TEST(Limits, UnderAMemoryLimitTheOnlyMessageIsTheProgramsOwn) {
  // x264 cannot have its pictures' memory, while it opens (eight threads) or while it encodes
  // (one). It prints that itself, past FFmpeg's quiet log; standard error holds only the
  // program's line, and nothing is left.
#ifdef INTRO_UNDER_ASAN
  GTEST_SKIP() << "a memory limit leaves the address sanitizer no room; run in the release build";
#endif
  struct Case {
    const char* name;
    unsigned long processes;
    std::string step;
  };
  const Case cases[] = {{"while it opens", RLIM_INFINITY, "libx264"},
                        {"while it encodes", 1, "encoding"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory scratch("hostile-memory");
    fs::permissions(scratch.path, fs::perms::all);
    const std::string path = (scratch.path / "run.mp4").string();
    RunOptions options;
    options.unprivileged = true;
    options.limits = {{RLIMIT_AS, 300ul << 20}, {RLIMIT_NPROC, c.processes}};
    const RunResult result =
        RunIntroProgram({"--video=none", "--quiet", "--record=" + path}, options);
    EXPECT_EQ(result.status, 2) << result.standardError;
    std::string expected = "vgaintro: cannot record '" + path + "': " + c.step +
                           ": Generic error in an external library\n";
    if (c.processes == 1 && std::thread::hardware_concurrency() > 1)
      expected = "vgaintro: the MP4 encoder runs 1 thread, not " +
                 std::to_string(std::min(std::thread::hardware_concurrency(), 8u)) +
                 ": the process can start no more\n" + expected;
    EXPECT_EQ(result.standardError, expected);
    EXPECT_EQ(EntryNames(scratch.path), std::vector<std::string>{});
  }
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
    EXPECT_EQ(result.standardError, "vgaintro: cannot write standard output: " + c.reason + "\n");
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

TEST(Signals, EveryOtherEndingSignalRemovesTheTemporariesAndEndsTheRunWithIt) {
  // Killed while the log, a frame and a recording are pending: each temporary is removed, and
  // the signal itself ends the process, so the caller sees which one it was.
  for (const int signal :
       {SIGUSR1, SIGUSR2, SIGQUIT, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN + 3}) {
    SCOPED_TRACE(strsignal(signal));
    const TemporaryDirectory scratch("hostile-ending-signal");
    const fs::path& root = scratch.path;
    RunOptions options;
    options.pipeInput = true;
    options.keepInputOpen = true;
    options.signal = signal;
    options.signalWhen = PendingFileHasLines((root / "log.txt").string(), 2);
    options.timeoutMilliseconds = 60'000;
    const RunResult result = RunIntroProgram(
        {"--video=none", "--checksums=" + (root / "log.txt").string(),
         "--frames=" + (root / "frames").string(), "--record=" + (root / "run.gif").string()},
        options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, signal) << result.standardError;
    EXPECT_EQ(TemporariesUnder(root), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root / "log.txt"));
    EXPECT_FALSE(fs::exists(root / "run.gif"));
  }
}

TEST(Signals, ASignalTheCallerIgnoredStaysIgnored) {
  // Under nohup (SIGHUP ignored), as a background job (SIGINT ignored), or with SIGTERM or
  // SIGUSR1 ignored: that signal, sent early, changes nothing, and the run goes to its end. The
  // same signal not ignored ends it early (the first case), so the whole log tells the two apart.
  struct Case {
    int signal;
    bool ignored;
  };
  const Case cases[] = {
      {SIGHUP, false}, {SIGHUP, true}, {SIGINT, true}, {SIGTERM, true}, {SIGUSR1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : ""));
    const TemporaryDirectory scratch("hostile-ignored-signal");
    const fs::path log = scratch.path / "log.txt";
    RunOptions options;
    if (c.ignored) options.ignoredSignals = {c.signal};
    options.signal = c.signal;
    options.signalWhen = PendingFileHasLines(log.string(), 2);
    options.timeoutMilliseconds = 60'000;
    const RunResult result =
        RunIntroProgram({"--video=none", "--fps=350", "--checksums=" + log.string()}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0) << result.standardError;
    if (c.ignored) {
      EXPECT_EQ(ReadContents(log), ReferenceLog());
    } else {
      EXPECT_LT(ReadContents(log).size(), ReferenceLog().size()) << "ended early";
    }
  }
}

}  // namespace
