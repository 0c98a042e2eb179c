// The recorders read back as a viewer or player reads them: the frame timeline keeps the run's
// time, the GIF gives back the pictures of its frames exactly at any size, the Matroska file
// every picture with its time on the screen, the MP4 and WebM have the shape, rate and frame
// count a player expects and colours close to the exact ones, the lossless MP4 the exact
// pictures; a full disk fails each of them with the path and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dac_colour.h"
#include "platform/picture/crt_look.h"
#include "platform/record/ffmpeg/constant_rate_recorder.h"
#include "platform/record/ffmpeg/mkv_recorder.h"
#include "platform/record/frame_timeline.h"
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

// Windows' open would translate line ends without O_BINARY.
#if defined(O_BINARY)
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif

struct TemporaryFile {
  explicit TemporaryFile(const std::string& name)
      : path((fs::temp_directory_path() /
              ("vgaintro-record-" + std::to_string(::getpid()) + "-" + name))
                 .string()) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | kBinary, 0644);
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

// The frames a timeline makes from pictures of the given durations, as (picture, first, count).
struct Shown {
  int picture;
  std::int64_t first;
  std::int64_t count;
  bool operator==(const Shown&) const = default;
};

struct TimelineLog : platform::record::FrameTimeline::Frames {
  void Show(runtime::FramebufferView framebuffer, runtime::PaletteView, std::int64_t first,
            std::int64_t count) override {
    shown.push_back({framebuffer[0], first, count});
  }
  std::vector<Shown> shown;
};

TEST(FrameTimeline, EachFrameShowsThePictureOnTheScreenAtItsStart) {
  struct Case {
    const char* what;
    int rate;
    std::vector<std::int64_t> durations;  // picture n shows n in its first pixel
    std::vector<int> same;                // pictures equal to the one before
    std::vector<Shown> shown;
  };
  const Case cases[] = {
      {"the run's rate: one frame per picture, the title card held",
       70,
       {500000, 14285, 14286, 14286},
       {},
       {{0, 0, 35}, {1, 35, 1}, {2, 36, 1}, {3, 37, 1}}},
      {"70 pictures a second at 50 frames: the pictures at no frame's start are dropped",
       50,
       {14285, 14286, 14286, 14286, 14285},
       {},
       {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {4, 3, 1}}},
      {"the last picture is kept when no frame starts in its time",
       50,
       {20000, 15000, 5000},
       {},
       {{0, 0, 1}, {2, 1, 1}}},
      {"...and takes the last frame of a held picture",
       50,
       {50000, 5000},
       {},
       {{0, 0, 2}, {1, 2, 1}}},
      {"equal pictures make one run of frames",
       50,
       {20000, 20000, 20000, 20000},
       {2, 3},
       {{0, 0, 1}, {1, 1, 3}}},
      {"a title card ended at once is dropped", 70, {0, 14285}, {}, {{1, 0, 1}}},
      {"a lone picture that lasted no time is one frame", 60, {0}, {}, {{0, 0, 1}}},
      {"a slower rate holds pictures", 25, {20000, 20000, 40000}, {}, {{0, 0, 1}, {2, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::record::FrameTimeline timeline(c.rate);
    TimelineLog log;
    std::array<std::uint8_t, runtime::kFramebufferBytes> pixels{};
    std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
    for (std::size_t n = 0; n < c.durations.size(); ++n) {
      if (std::find(c.same.begin(), c.same.end(), static_cast<int>(n)) == c.same.end())
        pixels[0] = static_cast<std::uint8_t>(n);
      timeline.Take(pixels, palette, c.durations[n], log);
    }
    timeline.Finish(log);
    EXPECT_EQ(log.shown, c.shown);
  }
}

// A sequence with the durations of a run at `rate`: the title card, then one frame period each
// (whole microseconds, rounded down as the PC counts them).
std::vector<Picture> SequenceAt(int rate, std::int64_t title) {
  std::vector<Picture> pictures = Sequence();
  pictures[0].duration = title;
  for (std::size_t n = 1; n < pictures.size(); ++n) {
    const auto end = [rate](std::size_t k) {
      return static_cast<std::int64_t>(k) * 1000000 / rate;
    };
    pictures[n].duration = end(n) - end(n - 1);
  }
  return pictures;
}

TEST(GifRecorder, GivesBackEveryPictureAndItsPaletteExactlyInRealTime) {
  // At 50 pictures a second each picture is one frame; pictures 1 and 2 are equal and merge.
  const std::vector<Picture> pictures = SequenceAt(50, kTitleDuration);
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
  const std::size_t source[] = {0, 1, 3, 4, 5};
  const int delays[] = {198, 4, 2, 2, 2};  // the title card's 1.977 s begins 99 frames of 2/100 s
  ASSERT_EQ(gif.pictures.size(), std::size(source));
  for (std::size_t n = 0; n < std::size(source); ++n) {
    SCOPED_TRACE(n);
    const tests::GifPicture& back = gif.pictures[n];
    const Picture& picture = pictures[source[n]];
    EXPECT_TRUE(std::equal(back.indices.begin(), back.indices.end(), picture.framebuffer.begin()));
    std::array<std::uint8_t, 768> widened;
    for (int i = 0; i < 768; ++i) widened[i] = platform::WidenComponent(picture.palette[i]);
    EXPECT_EQ(back.palette, widened);
    EXPECT_EQ(back.delay, delays[n]);
  }
  // Only what changed is stored: the whole title card, then the region.
  EXPECT_EQ(gif.pictures[0].width * gif.pictures[0].height, 64000);
  EXPECT_EQ(gif.pictures[1].left, 100);
  EXPECT_EQ(gif.pictures[1].top, 40);
  EXPECT_EQ(gif.pictures[1].width, 30);
  EXPECT_EQ(gif.pictures[1].height, 20);
}

TEST(GifRecorder, AtAnySizeEachVgaPixelIsABlockOfItsExactIndex) {
  const std::vector<Picture> pictures = SequenceAt(50, kTitleDuration);
  // Whole blocks (5x6), uneven ones (1.5 and 2.5 times) and the smallest.
  const std::pair<int, int> sizes[] = {{1600, 1200}, {480, 500}, {320, 200}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TemporaryFile file("sized.gif");
    platform::record::RecordingSettings settings;
    settings.width = width;
    settings.height = height;
    settings.loop = true;
    {
      platform::record::GifRecorder recorder(file.fd, file.path, settings);
      Record(recorder, pictures);
    }
    const tests::DecodedGif gif = tests::DecodeGif(file.path);
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.width, width);
    EXPECT_EQ(gif.height, height);
    EXPECT_TRUE(gif.loops);
    const std::size_t source[] = {0, 1, 3, 4, 5};
    ASSERT_EQ(gif.pictures.size(), std::size(source));
    std::vector<int> rowsOf(200), columnsOf(320);
    int wrong = 0;
    for (std::size_t n = 0; n < std::size(source); ++n) {
      const tests::GifPicture& back = gif.pictures[n];
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const int vga = (y * 200 / height) * 320 + x * 320 / width;
          wrong += back.indices[static_cast<std::size_t>(y * width + x)] !=
                   pictures[source[n]].framebuffer[static_cast<std::size_t>(vga)];
          if (n == 0 && y == 0) ++columnsOf[static_cast<std::size_t>(x * 320 / width)];
          if (n == 0 && x == 0) ++rowsOf[static_cast<std::size_t>(y * 200 / height)];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // Blocks differ by one pixel at most: the extra columns and rows are spread evenly.
    const auto [thinColumn, wideColumn] = std::minmax_element(columnsOf.begin(), columnsOf.end());
    const auto [thinRow, wideRow] = std::minmax_element(rowsOf.begin(), rowsOf.end());
    EXPECT_LE(*wideColumn - *thinColumn, 1);
    EXPECT_LE(*wideRow - *thinRow, 1);
  }
}

TEST(GifRecorder, TheTitleCardLastsAsLongAsItWasShown) {
  // A key can end the title pause at once or after a few ticks; a very long pause is the
  // picture and then pictures that change nothing, 655.35 s each at most.
  struct Case {
    std::int64_t duration;
    std::vector<int> delays;
  };
  const Case cases[] = {
      {kTitleDuration, {198, 2}}, {54925, {6, 2}}, {0, {2}}, {1000000000, {65535, 34465, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    std::vector<Picture> pictures = SequenceAt(50, c.duration);
    pictures.resize(2);
    TemporaryFile file("title.gif");
    {
      platform::record::GifRecorder recorder(file.fd, file.path);
      Record(recorder, pictures);
    }
    const tests::DecodedGif gif = tests::DecodeGif(file.path);
    std::vector<int> delays;
    for (const tests::GifPicture& picture : gif.pictures) delays.push_back(picture.delay);
    EXPECT_EQ(delays, c.delays);
  }
}

// The coded pictures of a video file in their order: each packet's bytes and timestamp.
std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> Packets(const std::string& path) {
  std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> packets;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return packets;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    packets.emplace_back(std::vector<std::uint8_t>(packet->data, packet->data + packet->size),
                         packet->pts);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return packets;
}

TEST(MkvRecorder, GivesBackEveryPictureExactlyAtItsTimeOnAnyNumberOfThreads) {
  // Coded on the calling thread, on one thread (its two pictures in hand taken round three
  // times), on three (six at once, as many as the pictures) and on eight (more than there are
  // pictures), with the run's waits between pictures in one case: every picture decodes exactly,
  // at its time, and the coded pictures are the same in every file.
  const std::vector<Picture> pictures = Sequence();
  struct Case {
    int threads;
    bool waits;  // WriteKept after each picture, as a paced run calls it
  };
  const Case cases[] = {{0, false}, {1, false}, {1, true}, {3, false}, {8, false}};
  std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> onThisThread;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads" << (c.waits ? ", waits" : ""));
    TemporaryFile file("exact.mkv");
    {
      platform::record::MkvRecorder recorder(file.fd, file.path, c.threads);
      for (std::size_t n = 0; n < pictures.size(); ++n) {
        recorder.Take(static_cast<std::int64_t>(n), pictures[n].framebuffer, pictures[n].palette,
                      pictures[n].duration);
        if (c.waits) recorder.WriteKept();
      }
      recorder.Finish();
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
    const auto packets = Packets(file.path);
    ASSERT_EQ(packets.size(), pictures.size());
    if (c.threads == 0) {
      onThisThread = packets;
    } else {
      EXPECT_TRUE(packets == onThisThread) << "the coded pictures differ from one encoder's";
    }
  }
}

// The worst difference of any 5x6 block centre from its exact colour, frame by frame.
struct BlockError {
  int worst = 0;
  std::int64_t total = 0;
  std::int64_t frames = 0;
};

BlockError MeasureBlocks(const std::string& path, const std::vector<std::size_t>& shown,
                         const std::vector<Picture>& pictures, tests::VideoInfo& info) {
  tests::RgbFrame rgb;
  BlockError error;
  info = tests::DecodeVideo(path, [&](const AVFrame& frame, std::int64_t) {
    const std::uint8_t* pixels = rgb.Convert(frame);
    const Picture& picture = pictures[shown[std::min<std::size_t>(
        static_cast<std::size_t>(error.frames++), shown.size() - 1)]];
    for (int offset = 0; offset < 64000; ++offset) {
      const int x = (offset % 320) * 5 + 2, y = (offset / 320) * 6 + 3;
      const auto colour = Colour(picture, offset);
      for (int c = 0; c < 3; ++c) {
        const int difference = std::abs(pixels[(y * 1600 + x) * 3 + c] - colour[c]);
        error.worst = std::max(error.worst, difference);
        error.total += difference;
      }
    }
  });
  return error;
}

TEST(ConstantRateRecorder, VideoAtTheRunsRateHasEveryBlockNearItsColour) {
  const std::vector<Picture> pictures = SequenceAt(70, 500000);  // 35 frames at 70 a second
  // Which picture each frame of the video shows: the title card, then one frame each.
  std::vector<std::size_t> shown(35, 0);
  for (std::size_t n = 1; n < pictures.size(); ++n) shown.push_back(n);
  const std::pair<const char*, platform::record::VideoCodec> codecs[] = {
      {"mp4", platform::record::VideoCodec::kH264}, {"webm", platform::record::VideoCodec::kVp9}};
  for (const auto& [extension, codec] : codecs) {
    SCOPED_TRACE(extension);
    TemporaryFile file(std::string("blocks.") + extension);
    {
      platform::record::ConstantRateRecorder recorder(file.fd, file.path, codec, 70);
      Record(recorder, pictures);
    }
    tests::VideoInfo info;
    const BlockError error = MeasureBlocks(file.path, shown, pictures, info);
    ASSERT_EQ(info.error, "");
    if (codec == platform::record::VideoCodec::kH264) {
      tests::ExpectPlayableMp4(file.path, info, 70);
    } else {
      EXPECT_EQ(info.container.find("matroska,webm"), 0u) << info.container;
      EXPECT_EQ(info.codec, "vp9");
      EXPECT_EQ(info.pixelFormat, AV_PIX_FMT_YUV420P);
      EXPECT_EQ(info.width, 1600);
      EXPECT_EQ(info.height, 1200);
    }
    EXPECT_EQ(error.frames, 40);
    EXPECT_LE(error.worst, 24);
    EXPECT_LE(error.total / (error.frames * 64000 * 3), 1) << "on average within a level";
  }
}

TEST(ConstantRateRecorder, LosslessH264GivesBackTheExactPictures) {
  const std::vector<Picture> pictures = SequenceAt(70, 100000);  // 7 frames
  std::vector<std::size_t> shown(7, 0);
  for (std::size_t n = 1; n < pictures.size(); ++n) shown.push_back(n);
  TemporaryFile file("lossless.mp4");
  {
    platform::record::ConstantRateRecorder recorder(
        file.fd, file.path, platform::record::VideoCodec::kH264Rgb, 70, 640, 400);
    Record(recorder, pictures);
  }
  std::size_t frames = 0;
  int wrong = 0;
  const tests::VideoInfo info = tests::DecodeVideo(file.path, [&](const AVFrame& frame,
                                                                  std::int64_t) {
    const Picture& picture = pictures[shown[std::min(frames++, shown.size() - 1)]];
    ASSERT_EQ(frame.format, AV_PIX_FMT_GBRP);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const auto colour = Colour(picture, y / 2 * 320 + x / 2);
        const auto at = [&](int plane) { return frame.data[plane][y * frame.linesize[plane] + x]; };
        wrong += at(2) != colour[0] || at(0) != colour[1] || at(1) != colour[2];
      }
    }
  });
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(info.codec, "h264");
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 400);
  EXPECT_EQ(frames, shown.size());
  EXPECT_EQ(wrong, 0) << "pixels that differ from the pictures";
}

// The CRT look survives H.264: each decoded row's mean luma is within two levels of the look's
// own row, so the scanlines (rows far apart in brightness) are there.
TEST(Mp4Recorder, RecordsTheCrtLookScanlineByScanline) {
  std::vector<Picture> pictures = Sequence();
  pictures.resize(2);
  pictures[0].duration = 500000;  // 35 frames at 70 a second, then one
  const platform::picture::PictureControls controls{0, 10, 0};
  TemporaryFile file("crt.mp4");
  {
    platform::record::ConstantRateRecorder recorder(
        file.fd, file.path, platform::record::VideoCodec::kH264, 70, 1600, 1200, controls);
    Record(recorder, pictures);
  }
  // BT.709's luma of the look's rows, in limited range.
  std::vector<std::vector<double>> rowLuma;
  for (const Picture& picture : pictures) {
    platform::picture::CrtLook look;
    ASSERT_EQ(look.Plan(1600, 1200), platform::picture::CrtPattern::kThreePixelLines);
    look.SetColours(picture.palette, controls);
    std::vector<std::uint32_t> pixels(1600u * 1200u);
    look.Draw(picture.framebuffer, pixels.data(), 1600);
    std::vector<double>& rows = rowLuma.emplace_back(1200, 0.0);
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y * 1600 + x)];
        rows[static_cast<std::size_t>(y)] +=
            16 + (0.2126 * ((p >> 16) & 0xFF) + 0.7152 * ((p >> 8) & 0xFF) + 0.0722 * (p & 0xFF)) *
                     219 / 255;
      }
    }
  }
  std::int64_t frames = 0;
  double worst = 0;
  double brightest = 0, darkest = 255 * 1600;
  const tests::VideoInfo info =
      tests::DecodeVideo(file.path, [&](const AVFrame& frame, std::int64_t) {
        const std::vector<double>& expected = rowLuma[frames++ < 35 ? 0 : 1];
        for (int y = 0; y < 1200; ++y) {
          int decoded = 0;
          for (int x = 0; x < 1600; ++x) decoded += frame.data[0][y * frame.linesize[0] + x];
          worst = std::max(worst, std::abs(decoded - expected[static_cast<std::size_t>(y)]));
          brightest = std::max(brightest, expected[static_cast<std::size_t>(y)]);
          darkest = std::min(darkest, expected[static_cast<std::size_t>(y)]);
        }
      });
  ASSERT_EQ(info.error, "");
  tests::ExpectPlayableMp4(file.path, info, 70);
  EXPECT_EQ(frames, 36);
  EXPECT_LE(worst, 2 * 1600) << "a row's mean within two levels";
  EXPECT_GE(brightest - darkest, 30 * 1600) << "the look has scanlines to keep";
}

// /dev/full is POSIX's.
#if !defined(_WIN32)
TEST(Recorders, AFullDiskFailsWithThePathAndTheReason) {
  const std::vector<Picture> pictures = Sequence();
  const std::pair<const char*, std::function<std::unique_ptr<runtime::PictureSink>(int)>> cases[] =
      {
          {"gif",
           [](int fd) {
             return std::make_unique<platform::record::GifRecorder>(fd, "out/run.gif");
           }},
          {"webm",
           [](int fd) {
             return std::make_unique<platform::record::ConstantRateRecorder>(
                 fd, "out/run.gif", platform::record::VideoCodec::kVp9, 70);
           }},
          {"mp4",
           [](int fd) {
             return std::make_unique<platform::record::ConstantRateRecorder>(
                 fd, "out/run.gif", platform::record::VideoCodec::kH264, 70);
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
#endif

}  // namespace
