// Whole runs recorded by the program, read back as a viewer or player reads them: the GIF, MP4
// and WebM keep the run's time, each frame the picture of --frames on the screen at its start
// (exact in the GIF, every block near its colour in the videos, within 4 levels at 10x12); the
// Matroska file gives back every picture with its time, a lossless clip exactly its pictures;
// screenshots equal the frames; a recording that cannot be made leaves nothing under its name and
// ends with status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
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

// The run's time on the virtual clock: the title card, then 264 frames at 70 a second.
constexpr std::int64_t kRunMicroseconds = kTitleMicroseconds + 264 * 1000000LL / 70;

// The picture on the screen at the start of frame `n` of a recording at `rate`: the title card
// until its time is over, then one picture per 1/70 s. The last frame shows the last picture,
// which a recording always keeps.
std::size_t PictureAt(std::int64_t n, int rate, std::int64_t frames) {
  if (n == frames - 1) return 264;
  const double start = static_cast<double>(n) * 1e6 / rate;
  if (start < kTitleMicroseconds) return 0;
  for (std::size_t p = 1; p <= 264; ++p) {
    if (start <
        static_cast<double>(kTitleMicroseconds + static_cast<std::int64_t>(p) * 1000000 / 70))
      return p;
  }
  return 264;
}

// The frames a recording of the whole run has at `rate`: those that start before its end.
std::int64_t FramesAt(int rate) { return (kRunMicroseconds * rate + 999999) / 1000000; }

TEST_F(WholeRunRecording, TheGifKeepsTheRunsTimeWithEveryFrameOneOfItsPictures) {
  ASSERT_EQ(frames->size(), static_cast<std::size_t>(app::kSceneFrames + 1));
  const std::string path = (*directory / "run.gif").string();
  const RunResult run = Record(path);
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "") << "no progress line on a redirected standard error";
  const tests::DecodedGif gif = tests::DecodeGif(path);
  ASSERT_EQ(gif.error, "");
  EXPECT_FALSE(gif.loops);
  // 50 frames a second, a run of equal frames one picture: the title card is one.
  const std::int64_t total = FramesAt(50);
  ASSERT_EQ(total, 288);
  std::int64_t frame = 0;
  int wrong = 0;
  for (std::size_t n = 0; n < gif.pictures.size(); ++n) {
    SCOPED_TRACE(n);
    const tests::GifPicture& picture = gif.pictures[n];
    const tests::IndexedPng& expected = (*frames)[PictureAt(frame, 50, total)];
    wrong += picture.indices != expected.indices || picture.palette != expected.palette;
    EXPECT_EQ(picture.delay % 2, 0) << "whole frames of 2/100 s";
    frame += picture.delay / 2;
  }
  EXPECT_EQ(wrong, 0) << "pictures that are not the one on the screen at their start";
  EXPECT_EQ(gif.pictures[0].delay, 198) << "the title card's 1.977 s as one picture";
  EXPECT_EQ(frame, total);
  EXPECT_LE(std::abs(frame * 20000 - kRunMicroseconds), 20000) << "within 2/100 s of the run";
  EXPECT_EQ(gif.pictures.back().indices, frames->back().indices) << "the last picture is kept";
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

// The worst difference of a block centre's colour from the exact one over a whole video, each
// frame against the picture on the screen at its start.
struct BlockCentres {
  int worst = 0;
  std::int64_t worstFrame = -1;
  std::int64_t frames = 0;
  std::int64_t lastTime = 0;
};

BlockCentres MeasureBlockCentres(const std::string& path, int rate, int width, int height,
                                 const std::vector<tests::IndexedPng>& pictures,
                                 tests::VideoInfo& info) {
  const std::int64_t total = FramesAt(rate);
  const int blockWidth = width / 320, blockHeight = height / 200;
  tests::RgbFrame rgb;
  BlockCentres result;
  info = tests::DecodeVideo(path, [&](const AVFrame& frame, std::int64_t microseconds) {
    const std::int64_t n = result.frames++;
    result.lastTime = microseconds;
    if (frame.width != width || frame.height != height) return;
    const tests::IndexedPng& picture = pictures[PictureAt(n, rate, total)];
    const std::uint8_t* pixels = rgb.Convert(frame);
    for (int offset = 0; offset < 64000; ++offset) {
      const auto colour = Colour(picture, offset);
      const std::size_t x = static_cast<std::size_t>(offset % 320 * blockWidth + blockWidth / 2);
      const std::size_t y = static_cast<std::size_t>(offset / 320 * blockHeight + blockHeight / 2);
      const std::size_t centre = (y * static_cast<std::size_t>(width) + x) * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        const int difference = std::abs(pixels[centre + c] - colour[c]);
        if (difference > result.worst) {
          result.worst = difference;
          result.worstFrame = n;
        }
      }
    }
  });
  return result;
}

TEST_F(WholeRunRecording, VideoKeepsTheRunsTimeWithEveryBlockNearThePictureOfItsTime) {
  struct Case {
    const char* file;
    std::vector<std::string> options;
    int rate;
  };
  // The run's own rate, and the 60 a second that video sites take.
  const Case cases[] = {
      {"run.mp4", {}, 70},
      {"run60.mp4", {"--record-fps=60"}, 60},
      {"run60.webm", {"--record-fps=60"}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (*directory / c.file).string();
    const RunResult run = Record(path, c.options);
    ASSERT_EQ(run.status, 0) << run.standardError;
    tests::VideoInfo info;
    const BlockCentres blocks = MeasureBlockCentres(path, c.rate, 1600, 1200, *frames, info);
    ASSERT_EQ(info.error, "");
    if (std::string(c.file).ends_with(".mp4")) {
      tests::ExpectPlayableMp4(path, info, c.rate);
    } else {
      EXPECT_EQ(info.codec, "vp9");
      EXPECT_EQ(info.pixelFormat, AV_PIX_FMT_YUV420P);
    }
    // 70 a second: the title card's 1.977 s is 139 frames, then one per picture.
    EXPECT_EQ(blocks.frames, FramesAt(c.rate));
    EXPECT_EQ(FramesAt(70), 139 + app::kSceneFrames);
    // The last frame starts less than a frame before the run's end.
    const std::int64_t end = blocks.lastTime + 1000000 / c.rate;
    EXPECT_GE(end, kRunMicroseconds - 1000);
    EXPECT_LE(end, kRunMicroseconds + 1000000 / c.rate + 1000);
    EXPECT_LE(blocks.worst, 24) << "at video frame " << blocks.worstFrame;
  }
}

TEST_F(WholeRunRecording, EvenBlocksBothWaysBringTheColourSamplesWithinTheirBlocks) {
  // 1600x1200 makes each pixel 5 wide, so colour samples (2x2) straddle the blocks' edges;
  // 3200x2400 makes it 10x12. Both at 60 frames a second, measured in one run.
  tests::VideoInfo info;
  const std::string small = (*directory / "small.mp4").string();
  const std::string large = (*directory / "large.mp4").string();
  ASSERT_EQ(Record(small, {"--record-fps=60"}).status, 0);
  ASSERT_EQ(Record(large, {"--record-fps=60", "--record-size=3200x2400"}).status, 0);
  const BlockCentres five = MeasureBlockCentres(small, 60, 1600, 1200, *frames, info);
  const BlockCentres ten = MeasureBlockCentres(large, 60, 3200, 2400, *frames, info);
  ASSERT_EQ(info.error, "");
  tests::ExpectPlayableMp4(large, info, 60, 3200, 2400);
  EXPECT_EQ(ten.frames, FramesAt(60));
  RecordProperty("worst_block_centre_1600x1200", five.worst);
  RecordProperty("worst_block_centre_3200x2400", ten.worst);
  std::printf("worst block centre: 1600x1200 %d levels (frame %lld), 3200x2400 %d (frame %lld)\n",
              five.worst, static_cast<long long>(five.worstFrame), ten.worst,
              static_cast<long long>(ten.worstFrame));
  EXPECT_LE(ten.worst, 4) << "at video frame " << ten.worstFrame;
  EXPECT_LT(ten.worst, five.worst);
}

TEST_F(WholeRunRecording, ALosslessClipHoldsExactlyThePicturesFromItsStartToItsEnd) {
  const std::string path = (*directory / "clip.mp4").string();
  const RunResult run =
      Record(path, {"--record-quality=lossless", "--record-from=f100", "--record-to=f150"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  std::size_t n = 0;
  int wrong = 0;
  const tests::VideoInfo info = tests::DecodeVideo(path, [&](const AVFrame& frame, std::int64_t) {
    const std::size_t picture = 100 + n++;
    if (picture > 150 || frame.format != AV_PIX_FMT_GBRP) return;
    int differing = 0;
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        const auto colour = Colour((*frames)[picture], y / 6 * 320 + x / 5);
        const auto at = [&](int plane) { return frame.data[plane][y * frame.linesize[plane] + x]; };
        differing += at(2) != colour[0] || at(0) != colour[1] || at(1) != colour[2];
      }
    }
    wrong += differing != 0;
  });
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(info.codec, "h264");
  EXPECT_EQ(info.pixelFormat, AV_PIX_FMT_GBRP) << "RGB, not YUV";
  EXPECT_EQ(n, 51u) << "f100 to f150, both included";
  EXPECT_EQ(wrong, 0) << "frames that differ from f100 to f150";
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
  EXPECT_GE(gif.pictures[0].delay, 26);
  EXPECT_LE(gif.pictures[0].delay, 34);
  std::vector<std::int64_t> times;
  tests::DecodeVideo(
      mkvPath, [&](const AVFrame&, std::int64_t microseconds) { times.push_back(microseconds); });
  ASSERT_EQ(times.size(), 2u);
  // The GIF's title card is the frames of 2/100 s that start in its time.
  EXPECT_NEAR(static_cast<double>(times[1]), gif.pictures[0].delay * 10000.0, 20000.0);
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
       "vgaintro: cannot record '" + (scratch / "missing/run.mp4").string() +
           "': No such file or directory\n"},
      {{"--screenshot=f3:" + (scratch / "missing/s.png").string()},
       "vgaintro: cannot write screenshot '" + (scratch / "missing/s.png").string() +
           "': No such file or directory\n"},
      {{"--record=run.avi"}, "vgaintro: cannot record as 'run.avi'"},
      // The recording's shape is checked with the options.
      {{"--record-fps=0"}, "vgaintro: invalid recording rate '0'"},
      {{"--record-size=7x3"}, "vgaintro: invalid recording size '7x3'"},
      {{"--record-from=f200", "--record-to=f100"}, "vgaintro: '--record-from' comes after"},
      {{"--record=" + (scratch / "loop.mp4").string(), "--record-loop"},
       "vgaintro: '--record-loop' makes a GIF loop"},
      // What someone else left under the name is neither followed nor replaced; only a
      // regular file is.
      {{"--screenshot=f5:" + (scratch / "folder.png").string()},
       "vgaintro: cannot write screenshot '" + (scratch / "folder.png").string() +
           "': Is a directory\n"},
      {{"--record=" + (scratch / "fifo.gif").string()},
       "vgaintro: cannot record '" + (scratch / "fifo.gif").string() +
           "': it exists and is not a regular file\n"},
      {{"--record=" + (scratch / "to-victim.mkv").string()},
       "vgaintro: cannot record '" + (scratch / "to-victim.mkv").string() +
           "': it exists and is not a regular file\n"},
      {{"--screenshot=title:" + (scratch / "dangling.png").string()},
       "vgaintro: cannot write screenshot '" + (scratch / "dangling.png").string() +
           "': No such file or directory\n"},
      {{"--record=" + (scratch / "loop.mp4").string()},
       "vgaintro: cannot record '" + (scratch / "loop.mp4").string() +
           "': Too many levels of symbolic links\n"},
      {{"--checksums=" + (scratch / "both.gif").string(),
        "--record=" + (scratch / "both.gif").string()},
       "vgaintro: '--checksums' and '--record' both write '" + (scratch / "both.gif").string() +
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
            "vgaintro: no screenshot '" + path + "': the run ended before frame 200\n");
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
    EXPECT_EQ(run.standardError,
              "vgaintro: cannot record '" + path + "': No space left on device\n");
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
  const std::string last = "\rvgaintro: recording " + path + ": 61 of 265 pictures\r\n";
  EXPECT_NE(shown.Output().find(last), std::string::npos)
      << "ends with the count of the pictures written: " << shown.Output();
  EXPECT_EQ(shown.Output().rfind("\rvgaintro: recording " + path + ": ", 0), 0u) << shown.Output();

  // The same run with standard error redirected says nothing.
  const std::string run =
      testing_support::EmulatorPrefix() + ShellQuoted(testing_support::ProgramPath()) +
      " --video=none --press=Esc@f60 --record=" + ShellQuoted(path) + " >/dev/null";
  const auto quiet = RunShell(run + " 2>" + ShellQuoted((scratch / "err.txt").string()));
  ASSERT_EQ(quiet.status, 0);
  EXPECT_TRUE(fs::is_empty(scratch / "err.txt"));
}

}  // namespace
