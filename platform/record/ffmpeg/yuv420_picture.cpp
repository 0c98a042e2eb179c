// BT.709 from full-range RGB to limited range: luma 16..235, chroma 16..240 around 128, in
// fixed point with 16 fraction bits (the coefficients' rounding moves no value by a level).
// Chroma is linear in the colour, so the 2x2 average is taken on the summed colours and rounded
// once.
#include "platform/record/ffmpeg/yuv420_picture.h"

#include <cstdint>

namespace platform::record {
namespace {

constexpr double kRed = 0.2126;
constexpr double kBlue = 0.0722;
constexpr double kGreen = 1 - kRed - kBlue;

constexpr std::int32_t Fixed(double value) {
  return static_cast<std::int32_t>(value * 65536 + (value < 0 ? -0.5 : 0.5));
}

// Luma: 16 + (kR R + kG G + kB B) * 219/255.
constexpr std::int32_t kLumaRed = Fixed(kRed * 219 / 255);
constexpr std::int32_t kLumaGreen = Fixed(kGreen * 219 / 255);
constexpr std::int32_t kLumaBlue = Fixed(kBlue * 219 / 255);
// Cb: 128 + (B - Y) / (2 (1 - kB)) * 224/255; Cr: 128 + (R - Y) / (2 (1 - kR)) * 224/255.
constexpr double kCbScale = 224.0 / 255 / (2 * (1 - kBlue));
constexpr double kCrScale = 224.0 / 255 / (2 * (1 - kRed));
constexpr std::int32_t kCbRed = Fixed(-kRed * kCbScale);
constexpr std::int32_t kCbGreen = Fixed(-kGreen * kCbScale);
constexpr std::int32_t kCbBlue = Fixed((1 - kBlue) * kCbScale);
constexpr std::int32_t kCrRed = Fixed((1 - kRed) * kCrScale);
constexpr std::int32_t kCrGreen = Fixed(-kGreen * kCrScale);
constexpr std::int32_t kCrBlue = Fixed(-kBlue * kCrScale);

}  // namespace

void ConvertToYuv420(const ScaledPicture& picture, AVFrame& frame) {
  const int width = picture.Width();
  for (int y = 0; y < picture.Height(); y += 2) {
    const std::uint8_t* top = picture.Row(y);
    const std::uint8_t* bottom = picture.Row(y + 1);
    std::uint8_t* lumaTop = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    std::uint8_t* lumaBottom = lumaTop + frame.linesize[0];
    std::uint8_t* cb = frame.data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[1];
    std::uint8_t* cr = frame.data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[2];
    const auto luma = [](const std::uint8_t* p) {
      return static_cast<std::uint8_t>(
          (kLumaRed * p[0] + kLumaGreen * p[1] + kLumaBlue * p[2] + (16 << 16) + 32768) >> 16);
    };
    for (int x = 0; x < width; x += 2) {
      const std::uint8_t* a = top + x * 3;
      const std::uint8_t* b = bottom + x * 3;
      lumaTop[x] = luma(a);
      lumaTop[x + 1] = luma(a + 3);
      lumaBottom[x] = luma(b);
      lumaBottom[x + 1] = luma(b + 3);
      const std::int32_t red = a[0] + a[3] + b[0] + b[3];
      const std::int32_t green = a[1] + a[4] + b[1] + b[4];
      const std::int32_t blue = a[2] + a[5] + b[2] + b[5];
      // The sums are four times the average: 18 fraction bits.
      cb[x / 2] = static_cast<std::uint8_t>(
          (kCbRed * red + kCbGreen * green + kCbBlue * blue + (128 << 18) + (1 << 17)) >> 18);
      cr[x / 2] = static_cast<std::uint8_t>(
          (kCrRed * red + kCrGreen * green + kCrBlue * blue + (128 << 18) + (1 << 17)) >> 18);
    }
  }
}

}  // namespace platform::record
