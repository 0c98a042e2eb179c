// The recorders read back as a viewer or player reads them: the GIF and the Matroska file give
// back every picture exactly with its time on the screen, the MP4 has the shape, rate and frame
// count a player expects and colours close to the exact ones; a full disk fails each of them
// with the path and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dac_colour.h"
#include "platform/record/ffmpeg/mkv_recorder.h"
#include "platform/record/ffmpeg/mp4_recorder.h"
#include "platform/record/gif_recorder.h"
#include "tests/video_decoding.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
  std::int64_t duration = 0;
};

constexpr std::int64_t kTitleDuration = 1977353;  // 36 ticks of the PC's timer
constexpr std::int64_t kFrameDuration = 14286;    // one frame at 70 a second

// A title card and five frames that change in the ways the intro's pictures do: a region, then
// nothing, then some palette entries (the fade), then a region that uses every index (no index
// is left for transparency), then the whole palette.
std::vector<Picture> Sequence() {
  std::vector<Picture> pictures(6);
  Picture& title = pictures[0];
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    for (int x = 0; x < runtime::kScreenWidth; ++x)
      title.framebuffer[y * 320 + x] = static_cast<std::uint8_t>((x / 16) * 12 + y / 20);
  }
  for (int i = 0; i < 768; ++i) title.palette[i] = static_cast<std::uint8_t>((i * 5) % 64);
  title.duration = kTitleDuration;
  for (std::size_t n = 1; n < pictures.size(); ++n) {
    pictures[n] = pictures[n - 1];
    pictures[n].duration = kFrameDuration;
  }
  for (int y = 40; y < 60; ++y) {
    for (int x = 100; x < 130; ++x) pictures[1].framebuffer[y * 320 + x] = 7;
  }
  pictures[2] = pictures[1];
  pictures[2].duration = kFrameDuration;
  for (std::size_t n = 3; n < pictures.size(); ++n) pictures[n] = pictures[2];
  for (int i = 0; i < 30; ++i)
    pictures[3].palette[i * 3] = static_cast<std::uint8_t>(pictures[3].palette[i * 3] / 2);
  pictures[4] = pictures[3];
  for (int i = 0; i < 256; ++i)
    pictures[4].framebuffer[150 * 320 + 32 + i] = static_cast<std::uint8_t>(255 - i);
  pictures[5] = pictures[4];
  for (auto& component : pictures[5].palette) component = static_cast<std::uint8_t>(component / 4);
  return pictures;
}

struct TemporaryFile {
  explicit TemporaryFile(const std::string& name)
      : path((fs::temp_directory_path() /
              ("intro-record-" + std::to_string(::getpid()) + "-" + name))
                 .string()) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  }
  ~TemporaryFile() {
    if (fd >= 0) ::close(fd);
    fs::remove(path);
  }
  std::string path;
  int fd = -1;
};

void Record(runtime::PictureSink& sink, const std::vector<Picture>& pictures) {
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    sink.Take(static_cast<std::int64_t>(n), pictures[n].framebuffer, pictures[n].palette,
              pictures[n].duration);
  }
  sink.Finish();
}

std::array<std::uint8_t, 3> Colour(const Picture& picture, int offset) {
  const int index = picture.framebuffer[offset];
  return {platform::WidenComponent(picture.palette[index * 3]),
          platform::WidenComponent(picture.palette[index * 3 + 1]),
          platform::WidenComponent(picture.palette[index * 3 + 2])};
}

TEST(GifRecorder, GivesBackEveryPictureAndItsPaletteExactly) {
  const std::vector<Picture> pictures = Sequence();
  TemporaryFile file("exact.gif");
  {
    platform::record::GifRecorder recorder(file.fd, file.path);
    Record(recorder, pictures);
  }
  const tests::DecodedGif gif = tests::DecodeGif(file.path);
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  EXPECT_FALSE(gif.hasGlobalColours) << "each picture carries its own colours";
  EXPECT_FALSE(gif.loops) << "plays once";
  ASSERT_EQ(gif.pictures.size(), pictures.size());
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    SCOPED_TRACE(n);
    const tests::GifPicture& back = gif.pictures[n];
    EXPECT_TRUE(
        std::equal(back.indices.begin(), back.indices.end(), pictures[n].framebuffer.begin()));
    std::array<std::uint8_t, 768> widened;
    for (int i = 0; i < 768; ++i) widened[i] = platform::WidenComponent(pictures[n].palette[i]);
    EXPECT_EQ(back.palette, widened);
    EXPECT_EQ(back.delay, n == 0 ? 198 : platform::record::GifRecorder::kSceneDelay);
  }
  // Only what changed is stored: the region, then one transparent pixel for the unchanged frame.
  EXPECT_EQ(gif.pictures[0].width * gif.pictures[0].height, 64000);
  EXPECT_EQ(gif.pictures[1].left, 100);
  EXPECT_EQ(gif.pictures[1].top, 40);
  EXPECT_EQ(gif.pictures[1].width, 30);
  EXPECT_EQ(gif.pictures[1].height, 20);
  EXPECT_EQ(gif.pictures[2].width * gif.pictures[2].height, 1);
}

TEST(GifRecorder, TheTitleCardLastsAsLongAsItWasShown) {
  // A key can end the title pause at once or after a few ticks.
  const std::pair<std::int64_t, int> cases[] = {
      {kTitleDuration, 198}, {54925, 5}, {0, 2}, {1000000000, 65535}};
  for (const auto& [duration, delay] : cases) {
    SCOPED_TRACE(duration);
    std::vector<Picture> pictures = Sequence();
    pictures.resize(2);
    pictures[0].duration = duration;
    TemporaryFile file("title.gif");
    {
      platform::record::GifRecorder recorder(file.fd, file.path);
      Record(recorder, pictures);
    }
    const tests::DecodedGif gif = tests::DecodeGif(file.path);
    ASSERT_EQ(gif.pictures.size(), 2u);
    EXPECT_EQ(gif.pictures[0].delay, delay);
  }
}

TEST(MkvRecorder, GivesBackEveryPictureExactlyAtItsTime) {
  const std::vector<Picture> pictures = Sequence();
  TemporaryFile file("exact.mkv");
  {
    platform::record::MkvRecorder recorder(file.fd, file.path);
    Record(recorder, pictures);
  }
  std::vector<std::int64_t> times;
  std::vector<int> wrongPixels;
  const tests::VideoInfo info =
      tests::DecodeVideo(file.path, [&](const AVFrame& frame, std::int64_t microseconds) {
        const std::size_t n = times.size();
        times.push_back(microseconds);
        int wrong = 0;
        for (int offset = 0; n < pictures.size() && offset < 64000; ++offset) {
          const int x = offset % 320, y = offset / 320;
          const auto colour = Colour(pictures[n], offset);
          const std::uint8_t* bgr = frame.data[0] + y * frame.linesize[0] + x * 4;
          wrong += bgr[2] != colour[0] || bgr[1] != colour[1] || bgr[0] != colour[2];
        }
        wrongPixels.push_back(wrong);
      });
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(info.container.find("matroska"), 0u) << info.container;
  EXPECT_EQ(info.codec, "ffv1");
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(info.pixelFormat, AV_PIX_FMT_BGR0);
  EXPECT_EQ(av_cmp_q(av_mul_q(info.sampleAspect, AVRational{320, 200}), AVRational{4, 3}), 0)
      << "display aspect " << info.sampleAspect.num << ":" << info.sampleAspect.den;
  ASSERT_EQ(times.size(), pictures.size());
  std::int64_t start = 0;
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(wrongPixels[n], 0);
    EXPECT_LE(std::abs(times[n] - start), 500) << "Matroska keeps milliseconds";
    start += pictures[n].duration;
  }
}

TEST(Mp4Recorder, IsH264AtTheRunsRateWithEveryBlockNearItsColour) {
  std::vector<Picture> pictures = Sequence();
  pictures[0].duration = 500000;  // 35 frames at 70 a second
  TemporaryFile file("blocks.mp4");
  {
    platform::record::Mp4Recorder recorder(file.fd, file.path, 70);
    Record(recorder, pictures);
  }
  // Which picture each frame of the video shows.
  std::vector<std::size_t> shown;
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    shown.insert(shown.end(),
                 static_cast<std::size_t>(
                     platform::record::Mp4Recorder::FrameCount(pictures[n].duration, 70)),
                 n);
  }
  ASSERT_EQ(shown.size(), 40u);
  tests::RgbFrame rgb;
  std::int64_t frames = 0;
  int worst = 0;
  std::int64_t total = 0;
  const tests::VideoInfo info =
      tests::DecodeVideo(file.path, [&](const AVFrame& frame, std::int64_t) {
        const std::uint8_t* pixels = rgb.Convert(frame);
        const Picture& picture = pictures[shown[std::min<std::size_t>(frames++, shown.size() - 1)]];
        for (int offset = 0; offset < 64000; ++offset) {
          const int x = (offset % 320) * 5 + 2, y = (offset / 320) * 6 + 3;
          const auto colour = Colour(picture, offset);
          for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(pixels[(y * 1600 + x) * 3 + c] - colour[c]);
            worst = std::max(worst, difference);
            total += difference;
          }
        }
      });
  ASSERT_EQ(info.error, "");
  tests::ExpectPlayableMp4(file.path, info, 70);
  EXPECT_EQ(frames, 40);
  EXPECT_LE(worst, 24);
  EXPECT_LE(total / (frames * 64000 * 3), 1) << "on average within a level";
}

TEST(Recorders, AFullDiskFailsWithThePathAndTheReason) {
  const std::vector<Picture> pictures = Sequence();
  const std::pair<const char*, std::function<std::unique_ptr<runtime::PictureSink>(int)>> cases[] =
      {
          {"gif",
           [](int fd) {
             return std::make_unique<platform::record::GifRecorder>(fd, "out/run.gif");
           }},
          {"mp4",
           [](int fd) {
             return std::make_unique<platform::record::Mp4Recorder>(fd, "out/run.gif", 70);
           }},
          {"mkv",
           [](int fd) {
             return std::make_unique<platform::record::MkvRecorder>(fd, "out/run.gif");
           }},
      };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const int fd = ::open("/dev/full", O_RDWR);
    ASSERT_GE(fd, 0);
    std::string message;
    try {
      auto recorder = make(fd);
      Record(*recorder, pictures);
    } catch (const runtime::OutputFailure& failure) {
      message = failure.what();
    }
    ::close(fd);
    EXPECT_NE(message.find("'out/run.gif'"), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  }
}

}  // namespace
