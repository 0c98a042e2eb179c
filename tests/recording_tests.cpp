// Whole runs recorded by the program, read back as a viewer or player reads them: the GIF and
// the Matroska file give back exactly the pictures of --frames with the title card's time on
// the screen; the MP4 has the size, rate and frame count a player expects and every 5x6 block
// near its exact colour; screenshots equal the frames; a recording that cannot be made leaves
// nothing under its name and ends with status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "tests/program_command.h"
#include "tests/pty_run.h"
#include "tests/run_helpers.h"
#include "tests/shell_command.h"
#include "tests/test_files.h"
#include "tests/video_decoding.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunIntroProgram;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TemporaryDirectory;

// Standard output to /dev/null: the console, so the text is drawn as from a terminal.
RunOptions Discarded() {
  RunOptions options;
  options.discardOutput = true;
  return options;
}

// Headless, the title pause lasts 36 ticks of the PC's timer on the virtual clock.
constexpr std::int64_t kTitleMicroseconds = 1977353;

std::string FrameName(int frame) {
  if (frame == 0) return "title.png";
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", frame);
  return name;
}

// The pictures of a run as --frames wrote them, title card first.
std::vector<tests::IndexedPng> ReadFrames(const fs::path& directory) {
  std::vector<tests::IndexedPng> frames;
  for (int frame = 0; fs::exists(directory / FrameName(frame)); ++frame) {
    frames.push_back(tests::ReadIndexedPng((directory / FrameName(frame)).string()));
  }
  return frames;
}

std::array<std::uint8_t, 3> Colour(const tests::IndexedPng& picture, int offset) {
  const std::size_t index = picture.indices[static_cast<std::size_t>(offset)];
  return {picture.palette[index * 3], picture.palette[index * 3 + 1],
          picture.palette[index * 3 + 2]};
}

class WholeRunRecording : public testing::Test {
 protected:
  // The frames of one whole headless run, written once for every test here.
  static void SetUpTestSuite() {
    directory = new TemporaryDirectory("recording-frames");
    const RunResult run = RunIntroProgram(
        {"--video=none", "--frames=" + (*directory / "frames").string()}, Discarded());
    ASSERT_EQ(run.status, 0) << run.standardError;
    frames = new std::vector<tests::IndexedPng>(ReadFrames(*directory / "frames"));
  }
  static void TearDownTestSuite() {
    delete frames;
    delete directory;
  }

  static RunResult Record(const std::string& file, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--video=none", "--record=" + file};
    arguments.insert(arguments.end(), more.begin(), more.end());
    RunOptions options;
    options.discardOutput = true;
    return RunIntroProgram(arguments, options);
  }

  static TemporaryDirectory* directory;
  static std::vector<tests::IndexedPng>* frames;
};

TemporaryDirectory* WholeRunRecording::directory = nullptr;
std::vector<tests::IndexedPng>* WholeRunRecording::frames = nullptr;

TEST_F(WholeRunRecording, TheGifGivesBackEveryPictureOfTheFramesExactly) {
  ASSERT_EQ(frames->size(), static_cast<std::size_t>(app::kSceneFrames + 1));
  const std::string path = (*directory / "run.gif").string();
  const RunResult run = Record(path);
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "") << "no progress line on a redirected standard error";
  const tests::DecodedGif gif = tests::DecodeGif(path);
  ASSERT_EQ(gif.error, "");
  EXPECT_FALSE(gif.loops);
  ASSERT_EQ(gif.pictures.size(), frames->size());
  int wrong = 0;
  for (std::size_t n = 0; n < frames->size(); ++n) {
    SCOPED_TRACE(FrameName(static_cast<int>(n)));
    const bool same = gif.pictures[n].indices == (*frames)[n].indices &&
                      gif.pictures[n].palette == (*frames)[n].palette;
    wrong += !same;
    EXPECT_EQ(gif.pictures[n].delay, n == 0 ? (kTitleMicroseconds + 5000) / 10000 : 2);
  }
  EXPECT_EQ(wrong, 0) << "pictures that differ from --frames";
}

TEST_F(WholeRunRecording, TheMkvGivesBackEveryPictureOfTheFramesExactlyAtItsTime) {
  const std::string path = (*directory / "run.mkv").string();
  const RunResult run = Record(path);
  ASSERT_EQ(run.status, 0) << run.standardError;
  std::vector<std::int64_t> times;
  int wrong = 0;
  const tests::VideoInfo info =
      tests::DecodeVideo(path, [&](const AVFrame& frame, std::int64_t microseconds) {
        const std::size_t n = times.size();
        times.push_back(microseconds);
        if (n >= frames->size()) return;
        int differing = 0;
        for (int offset = 0; offset < 64000; ++offset) {
          const auto colour = Colour((*frames)[n], offset);
          const std::uint8_t* bgr =
              frame.data[0] + (offset / 320) * frame.linesize[0] + (offset % 320) * 4;
          differing += bgr[2] != colour[0] || bgr[1] != colour[1] || bgr[0] != colour[2];
        }
        wrong += differing != 0;
      });
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(info.codec, "ffv1");
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(av_cmp_q(av_mul_q(info.sampleAspect, AVRational{320, 200}), AVRational{4, 3}), 0);
  ASSERT_EQ(times.size(), frames->size());
  EXPECT_EQ(wrong, 0) << "pictures that differ from --frames";
  // Matroska keeps milliseconds: the scene starts when the title card's time is over.
  EXPECT_LE(std::abs(times[1] - kTitleMicroseconds), 500) << times[1];
  EXPECT_LE(std::abs((times.back() - times[1]) - 263 * 1000000 / 70), 1000)
      << "the scene at 70 frames a second";
}

TEST_F(WholeRunRecording, TheMp4IsAtTheRunsRateWithEveryBlockNearItsColour) {
  const std::string path = (*directory / "run.mp4").string();
  const RunResult run = Record(path);
  ASSERT_EQ(run.status, 0) << run.standardError;
  // The title card held for its 1.977 s: 138 frames at 70 a second, then one per picture.
  const std::int64_t titleFrames = (kTitleMicroseconds * 70 + 500000) / 1000000;
  ASSERT_EQ(titleFrames, 138);
  tests::RgbFrame rgb;
  std::int64_t count = 0;
  int worst = 0;
  std::int64_t worstFrame = -1;
  const tests::VideoInfo info = tests::DecodeVideo(path, [&](const AVFrame& frame, std::int64_t) {
    const std::int64_t n = count++;
    const std::size_t picture =
        static_cast<std::size_t>(std::max<std::int64_t>(0, n - titleFrames + 1));
    if (picture >= frames->size() || frame.width != 1600 || frame.height != 1200) return;
    const std::uint8_t* pixels = rgb.Convert(frame);
    for (int offset = 0; offset < 64000; ++offset) {
      const auto colour = Colour((*frames)[picture], offset);
      const std::size_t centre =
          (static_cast<std::size_t>(offset / 320 * 6 + 3) * 1600 + offset % 320 * 5 + 2) * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        const int difference = std::abs(pixels[centre + c] - colour[c]);
        if (difference > worst) {
          worst = difference;
          worstFrame = n;
        }
      }
    }
  });
  ASSERT_EQ(info.error, "");
  tests::ExpectPlayableMp4(path, info, 70);
  EXPECT_EQ(count, titleFrames + app::kSceneFrames);
  EXPECT_LE(worst, 24) << "at video frame " << worstFrame;
}

TEST_F(WholeRunRecording, ATitleCardEndedByAKeyLastsAsLongAsItWasShown) {
  // Space five ticks into the pause ends it: the card was shown for about 275 ms, and the
  // scene then shows its one frame.
  const std::string gifPath = (*directory / "short.gif").string();
  const std::string mkvPath = (*directory / "short.mkv").string();
  ASSERT_EQ(Record(gifPath, {"--press=Space@t5"}).status, 0);
  ASSERT_EQ(Record(mkvPath, {"--press=Space@t5"}).status, 0);
  const tests::DecodedGif gif = tests::DecodeGif(gifPath);
  ASSERT_EQ(gif.pictures.size(), 2u);
  EXPECT_GE(gif.pictures[0].delay, 27);
  EXPECT_LE(gif.pictures[0].delay, 33);
  std::vector<std::int64_t> times;
  tests::DecodeVideo(
      mkvPath, [&](const AVFrame&, std::int64_t microseconds) { times.push_back(microseconds); });
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(static_cast<double>(times[1]), gif.pictures[0].delay * 10000.0, 5000.0);
}

TEST_F(WholeRunRecording, ScreenshotsAreThePicturesOfTheirMoment) {
  const fs::path out = *directory / "shots";
  fs::create_directories(out);
  const RunResult run =
      RunIntroProgram({"--video=none", "--screenshot=title:" + (out / "t.png").string(),
                       "--screenshot=f120:" + (out / "f.png").string()},
                      Discarded());
  ASSERT_EQ(run.status, 0) << run.standardError;
  const RunResult big = RunIntroProgram(
      {"--video=none", "--screenshot-aspect", "--screenshot=f120:" + (out / "big.png").string()},
      Discarded());
  ASSERT_EQ(big.status, 0) << big.standardError;

  const tests::IndexedPng title = tests::ReadIndexedPng((out / "t.png").string());
  const tests::IndexedPng frame = tests::ReadIndexedPng((out / "f.png").string());
  ASSERT_EQ(title.error, "");
  EXPECT_TRUE(title.indices == (*frames)[0].indices && title.palette == (*frames)[0].palette);
  EXPECT_TRUE(frame.indices == (*frames)[120].indices && frame.palette == (*frames)[120].palette);
  EXPECT_TRUE(frame.hasPhys && frame.physX == 6 && frame.physY == 5) << "pixels 5 wide and 6 tall";
  EXPECT_TRUE((*frames)[120].hasPhys && (*frames)[120].physX == 6 && (*frames)[120].physY == 5)
      << "--frames too";

  const tests::IndexedPng enlarged = tests::ReadIndexedPng((out / "big.png").string());
  ASSERT_EQ(enlarged.width, 1600);
  ASSERT_EQ(enlarged.height, 1200);
  EXPECT_EQ(enlarged.palette, (*frames)[120].palette);
  int wrong = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      wrong += enlarged.indices[static_cast<std::size_t>(y * 1600 + x)] !=
               (*frames)[120].indices[static_cast<std::size_t>(y / 6 * 320 + x / 5)];
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(RecordingFailure, ABadPlaceIsRefusedBeforeAnythingIsShown) {
  const TemporaryDirectory scratch("recording-refused");
  const std::string frames = (scratch / "frames").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--record=" + (scratch / "missing/run.mp4").string()},
       "intro: cannot record '" + (scratch / "missing/run.mp4").string() +
           "': No such file or directory\n"},
      {{"--screenshot=f3:" + (scratch / "missing/s.png").string()},
       "intro: cannot write screenshot '" + (scratch / "missing/s.png").string() +
           "': No such file or directory\n"},
      {{"--record=run.avi"}, "intro: cannot record as 'run.avi'"},
      // What someone else left under the name is neither followed nor replaced; only a
      // regular file is.
      {{"--screenshot=f5:" + (scratch / "folder.png").string()},
       "intro: cannot write screenshot '" + (scratch / "folder.png").string() +
           "': Is a directory\n"},
      {{"--record=" + (scratch / "fifo.gif").string()},
       "intro: cannot record '" + (scratch / "fifo.gif").string() +
           "': it exists and is not a regular file\n"},
      {{"--record=" + (scratch / "to-victim.mkv").string()},
       "intro: cannot record '" + (scratch / "to-victim.mkv").string() +
           "': it exists and is not a regular file\n"},
      {{"--screenshot=title:" + (scratch / "dangling.png").string()},
       "intro: cannot write screenshot '" + (scratch / "dangling.png").string() +
           "': No such file or directory\n"},
      {{"--record=" + (scratch / "loop.mp4").string()},
       "intro: cannot record '" + (scratch / "loop.mp4").string() +
           "': Too many levels of symbolic links\n"},
      {{"--checksums=" + (scratch / "both.gif").string(),
        "--record=" + (scratch / "both.gif").string()},
       "intro: '--checksums' and '--record' both write '" + (scratch / "both.gif").string() +
           "'\n"},
  };
  fs::create_directory(scratch / "folder.png");
  ASSERT_EQ(::mkfifo((scratch / "fifo.gif").c_str(), 0666), 0);
  std::ofstream(scratch / "victim") << "the victim's own bytes";
  fs::create_symlink(scratch / "victim", scratch / "to-victim.mkv");
  fs::create_symlink(scratch / "nowhere", scratch / "dangling.png");
  fs::create_symlink(scratch / "loop.mp4", scratch / "loop.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    std::vector<std::string> arguments{"--video=none", "--frames=" + frames};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunIntroProgram(arguments, Discarded());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
    EXPECT_FALSE(fs::exists(frames)) << "nothing was shown or kept";
  }
  EXPECT_EQ(testing_support::ReadContents(scratch / "victim"), "the victim's own bytes");
  EXPECT_TRUE(fs::is_symlink(scratch / "to-victim.mkv"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(scratch / "fifo.gif")));
  EXPECT_FALSE(fs::exists(scratch / "both.gif"));
}

TEST(RecordingFailure, AScreenshotTheRunNeverReachesIsLostOutput) {
  const TemporaryDirectory scratch("recording-unreached");
  const std::string path = (scratch / "late.png").string();
  const RunResult run =
      RunIntroProgram({"--video=none", "--press=Esc@f3", "--screenshot=f200:" + path}, Discarded());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.standardError,
            "intro: no screenshot '" + path + "': the run ended before frame 200\n");
  EXPECT_FALSE(fs::exists(path));
}

TEST(RecordingFailure, AFullDiskLeavesNoFileUnderTheNameAndEndsWithStatusTwo) {
  for (const char* name : {"run.gif", "run.mp4", "run.mkv"}) {
    SCOPED_TRACE(name);
    const TemporaryDirectory scratch("recording-full");
    fs::create_directories(scratch / "disk");
    fs::create_directories(scratch / "seed");
    RunOptions options;
    options.discardOutput = true;
    options.smallDisk = (scratch / "disk").string();
    options.smallDiskKilobytes = 256;
    options.smallDiskSeed = (scratch / "seed").string();
    const std::string path = (scratch / "disk" / name).string();
    const RunResult run = RunIntroProgram({"--video=none", "--record=" + path}, options);
    if (run.smallDiskUnavailable) GTEST_SKIP() << run.standardError;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standardError, "intro: cannot record '" + path + "': No space left on device\n");
    EXPECT_TRUE(fs::is_empty(scratch / "disk.after"))
        << "neither the file nor its temporary is left";
  }
}

}  // namespace

namespace {

using testing_support::PtyRun;
using testing_support::RunShell;
using testing_support::ShellQuoted;

TEST(RecordingProgress, ALongUnseenRecordingShowsItsProgressOnATerminalOnly) {
  const TemporaryDirectory scratch("recording-progress");
  const std::string path = (scratch / "run.mp4").string();
  const std::vector<std::string> arguments = {"--video=none", "--press=Esc@f60",
                                              "--record=" + path};
  // Standard error the terminal, standard output /dev/null; 60 frames of the scene.
  PtyRun shown([&arguments] {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) != 1) return 126;
    return testing_support::ExecProgram(arguments);
  });
  ASSERT_EQ(shown.ReadUntilExit(std::chrono::seconds(100)), 0) << shown.Output();
  const std::string last = "\rintro: recording " + path + ": 61 of 265 pictures\r\n";
  EXPECT_NE(shown.Output().find(last), std::string::npos)
      << "ends with the count of the pictures written: " << shown.Output();
  EXPECT_EQ(shown.Output().rfind("\rintro: recording " + path + ": ", 0), 0u) << shown.Output();

  // The same run with standard error redirected says nothing.
  const std::string run = testing_support::EmulatorPrefix() + ShellQuoted(INTRO_BINARY) +
                          " --video=none --press=Esc@f60 --record=" + ShellQuoted(path) +
                          " >/dev/null";
  const auto quiet = RunShell(run + " 2>" + ShellQuoted((scratch / "err.txt").string()));
  ASSERT_EQ(quiet.status, 0);
  EXPECT_TRUE(fs::is_empty(scratch / "err.txt"));
}

}  // namespace
