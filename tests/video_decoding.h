// Reading pictures and recordings back for the tests: an indexed PNG through libpng, a GIF
// through giflib, composed picture by picture as a viewer shows it, and a video through
// libavformat and libavcodec, frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwsContext;

namespace tests {

struct IndexedPng {
  std::string error;  // empty when the file was read as an 8-bit indexed PNG
  int width = 0, height = 0;
  int paletteEntries = 0;
  std::vector<std::uint8_t> indices;
  std::array<std::uint8_t, 768> palette{};  // 8-bit components, the entries beyond 0
  bool hasPhys = false;
  std::uint32_t physX = 0, physY = 0;  // pixels per unit across and down
  int physUnit = -1;
};

IndexedPng ReadIndexedPng(const std::string& path);

struct RgbPng {
  std::string error;  // empty when the file was read as an 8-bit RGB PNG
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel
};

RgbPng ReadRgbPng(const std::string& path);

struct GifPicture {
  std::vector<std::uint8_t> indices;        // 320x200, after composing onto the previous picture
  std::array<std::uint8_t, 768> palette{};  // the picture's own colour table, 8-bit
  int delay = 0;                            // hundredths of a second
  int left = 0, top = 0, width = 0, height = 0;  // the rectangle the picture's image covers
};

struct DecodedGif {
  std::string error;  // empty when the file was read
  int width = 0, height = 0;
  bool hasGlobalColours = false;
  bool loops = false;  // a NETSCAPE2.0 loop extension is present
  std::vector<GifPicture> pictures;
};

DecodedGif DecodeGif(const std::string& path);

struct VideoInfo {
  std::string error;  // empty when the file was read to its end
  std::string container, codec;
  int width = 0, height = 0, profile = 0;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  AVRational frameRate{0, 1}, sampleAspect{0, 1};
  AVColorSpace colourSpace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange colourRange = AVCOL_RANGE_UNSPECIFIED;
  std::int64_t frames = 0;
};

// Decodes every frame and hands each to `onFrame` with its timestamp in microseconds.
VideoInfo DecodeVideo(
    const std::string& path,
    const std::function<void(const AVFrame& frame, std::int64_t microseconds)>& onFrame);

// Expects the MP4 that a browser, a common player and a video site take: H.264 High profile,
// yuv420p, `width` x `height`, BT.709, at `framesPerSecond`, the index ("moov") before the
// pictures.
void ExpectPlayableMp4(const std::string& path, const VideoInfo& info, int framesPerSecond,
                       int width = 1600, int height = 1200);

// A decoded frame as 8-bit RGB at its own size, read with BT.709 limited-range colours and
// swscale's accurate rounding: a lossless 4:2:0 file reads back within 2 levels of its colours.
class RgbFrame {
 public:
  RgbFrame();
  ~RgbFrame();
  RgbFrame(const RgbFrame&) = delete;
  RgbFrame& operator=(const RgbFrame&) = delete;
  // Three bytes per pixel, rows of the frame's width.
  const std::uint8_t* Convert(const AVFrame& frame);

 private:
  ::SwsContext* converter = nullptr;
  std::vector<std::uint8_t> rgb;
};

// The order of the top-level boxes of an MP4 file ("ftyp", "moov", "mdat", ...).
std::vector<std::string> Mp4Boxes(const std::string& path);

}  // namespace tests
