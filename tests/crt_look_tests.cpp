// The CRT look: its pattern chosen by the picture's height, a few pixels of each pattern held
// to values worked out by hand from the pattern's weights and the two gamma curves, drawing
// only the changes equal to drawing all, the gamma tables held to the curves, and the knobs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/picture/crt_look.h"
#include "platform/picture/gamma_tables.h"
#include "platform/picture/picture_controls.h"

namespace {

using platform::picture::CrtLook;
using platform::picture::CrtPattern;

TEST(CrtLook, PatternByPixelsAScanline) {
  struct Case {
    int height;
    CrtPattern pattern;
  };
  const Case cases[] = {
      {720, CrtPattern::kNone},              // the default window: 1.8 pixels a scanline
      {799, CrtPattern::kNone},              // just under 2
      {800, CrtPattern::kTwoPixelLines},     //
      {1080, CrtPattern::kTwoPixelLines},    // 2.7
      {1199, CrtPattern::kTwoPixelLines},    //
      {1200, CrtPattern::kThreePixelLines},  // the MP4's 1600x1200
      {1440, CrtPattern::kThreePixelLines},  // 3.6
      {1599, CrtPattern::kThreePixelLines},  //
      {1600, CrtPattern::kFourPixelLines},   //
      {2160, CrtPattern::kFourPixelLines},   // 5.4
      {4320, CrtPattern::kFourPixelLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(platform::picture::PatternFor(c.height), c.pattern);
    CrtLook look;
    EXPECT_EQ(look.Plan(c.height * 4 / 3, c.height), c.pattern);
  }
}

TEST(CrtLook, BelowTwoPixelsAScanlineDrawsNothing) {
  CrtLook look;
  ASSERT_EQ(look.Plan(960, 720), CrtPattern::kNone);
  std::vector<std::uint32_t> pixels(960 * 720, 0x12345678u);
  const std::vector<std::uint8_t> framebuffer(runtime::kFramebufferBytes, 1);
  look.Draw(runtime::FramebufferView(framebuffer.data(), framebuffer.size()), pixels.data(), 960);
  for (std::uint32_t pixel : pixels) ASSERT_EQ(pixel, 0x12345678u);
}

// The left half of the picture in colour 1, white (63, 63, 63), the right half in colour 2,
// (40, 20, 10): 255, 162 and 40 on the screen.
struct HalvesPicture {
  HalvesPicture() {
    palette[3] = palette[4] = palette[5] = 63;
    palette[6] = 40;
    palette[7] = 20;
    palette[8] = 10;
    for (int y = 0; y < runtime::kScreenHeight; ++y) {
      for (int x = 0; x < runtime::kScreenWidth; ++x)
        framebuffer[static_cast<std::size_t>(y * runtime::kScreenWidth + x)] = x < 160 ? 1 : 2;
    }
  }
  runtime::FramebufferView Framebuffer() const {
    return runtime::FramebufferView(framebuffer.data(), framebuffer.size());
  }
  runtime::PaletteView Palette() const {
    return runtime::PaletteView(palette.data(), palette.size());
  }
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
};

// Worked by hand: row y's centre is (2y + 1) * 400 / (2 * height) scanlines down; its
// sixteenth s of the scanline gives the beam step 7 - s (s < 8) or s - 8, column x the stripe
// x mod stripes. A channel is 255 * (light * beam / 256 * grille / 256)^(1 / 2.2), light
// (v / 255)^2.4. E.g. 1080 lines, (0, 0): 0.185 scanlines down, s = 2, step 5, beam 181,
// stripe 0 (magenta: 256, 160, 256): white is 255 * (181 / 256)^(1 / 2.2) = 218 in red and
// blue, 255 * (181 / 256 * 160 / 256)^(1 / 2.2) = 176 in green.
TEST(CrtLook, PixelsWorkedOutByHand) {
  struct Pixel {
    int x;
    int y;
    std::uint32_t argb;
  };
  struct Case {
    int width;
    int height;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {1440,
       1080,
       {{0, 0, 0xFFDAB0DA},       // step 5, magenta: 218, 176, 218
        {1, 1, 0xFFE3FFE3},       // step 0 (beam 318, clamped), green: 227, 255, 227
        {2, 2, 0xFFCCA4CC},       // step 6, magenta: 204, 164, 204
        {720, 540, 0xFF85321D},   // colour 2, step 5, magenta: 133, 50, 29
        {721, 1, 0xFF8B511E},     // colour 2, step 0, green: 139, 81, 30
        {3, 1079, 0xFFB0DAB0}}},  // the last row, step 5, green
      {1920,
       1440,
       {{0, 0, 0xFFC19C9C},      // step 5 (139), red stripe: 193, 156, 156
        {1, 1, 0xFFE9FFE9},      // step 1 (335), green stripe: 233, 255, 233
        {2, 2, 0xFFCACAFA},      // step 3 (245), blue stripe: 202, 202, 250
        {960, 720, 0xFF762D15},  // colour 2, step 5, red: 118, 45, 21
        {961, 1, 0xFF8E521F}}},  // colour 2, step 1, green: 142, 82, 31
      {2880,
       2160,
       {{0, 0, 0xFF846666},        // step 6 (60), red stripe: 132, 102, 102
        {1, 1, 0xFFBFF9BF},        // step 3 (242), green stripe: 191, 249, 191
        {2, 2, 0xFFEBEBFF},        // step 0 (381), blue stripe: 235, 235, 255
        {1440, 1080, 0xFF501D0D},  // colour 2, step 6, red: 80, 29, 13
        {1441, 1, 0xFF754719}}},   // colour 2, step 3, green: 117, 71, 25
  };
  const HalvesPicture picture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    CrtLook look;
    ASSERT_NE(look.Plan(c.width, c.height), CrtPattern::kNone);
    look.SetColours(picture.Palette(), {});
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(c.width) * c.height, 0);
    look.Draw(picture.Framebuffer(), pixels.data(), c.width);
    for (const Pixel& p : c.pixels) {
      SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
      EXPECT_EQ(pixels[static_cast<std::size_t>(p.y) * c.width + p.x], p.argb)
          << std::hex << pixels[static_cast<std::size_t>(p.y) * c.width + p.x];
    }
  }
}

// A picture drawn whole, then a second one drawn only where it differs, is the second picture
// drawn whole; the rectangle returned holds every pixel that changed.
TEST(CrtLook, DrawingTheChangesEqualsDrawingAll) {
  const HalvesPicture before;
  HalvesPicture after;
  std::array<platform::picture::RowSpan, runtime::kScreenHeight> changes{};
  for (const auto& [x, y] : {std::pair{5, 0}, std::pair{300, 77}, std::pair{319, 199}}) {
    after.framebuffer[static_cast<std::size_t>(y * runtime::kScreenWidth + x)] = 0;
    changes[static_cast<std::size_t>(y)] = {static_cast<std::int16_t>(x),
                                            static_cast<std::int16_t>(x)};
  }
  for (const int height : {1080, 1200, 2160}) {
    SCOPED_TRACE(height);
    const int width = height * 4 / 3;
    CrtLook look;
    look.Plan(width, height);
    look.SetColours(before.Palette(), {});
    std::vector<std::uint32_t> incremental(static_cast<std::size_t>(width) * height, 0);
    std::vector<std::uint32_t> whole = incremental;
    look.Draw(before.Framebuffer(), incremental.data(), width);
    const std::vector<std::uint32_t> first = incremental;
    const platform::picture::Area area =
        look.DrawChanges(after.Framebuffer(), changes, incremental.data(), width);
    look.Draw(after.Framebuffer(), whole.data(), width);
    EXPECT_EQ(incremental, whole);
    EXPECT_NE(first, whole);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        if (first[i] == whole[i]) continue;
        ASSERT_TRUE(x >= area.x && x < area.x + area.width && y >= area.y &&
                    y < area.y + area.height)
            << x << ", " << y;
      }
    }
  }
}

// The canvas's byte order holds the same colours; a picture drawn in bands is the picture.
TEST(CrtLook, TheCanvasOrderAndBandsAreThePicture) {
  const HalvesPicture picture;
  CrtLook argb;
  CrtLook abgr(platform::picture::PixelFormat::kAbgr);
  for (CrtLook* look : {&argb, &abgr}) {
    look->Plan(1440, 1080);
    look->SetColours(picture.Palette(), {});
  }
  std::vector<std::uint32_t> whole(1440u * 1080u), banded(whole.size());
  argb.Draw(picture.Framebuffer(), whole.data(), 1440);
  for (int top = 0; top < 1080; top += 100)
    abgr.DrawRows(picture.Framebuffer(), top, top + 100, banded.data() + top * 1440, 1440);
  for (std::uint32_t& pixel : banded)
    pixel = (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
  EXPECT_EQ(banded, whole);
}

// The same bytes on every machine and build: a whole picture of every palette colour through
// every pattern, pinned by its checksum (FNV-1a of the pixels).
TEST(CrtLook, TheSameBytesEverywhere) {
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
  for (std::size_t i = 0; i < framebuffer.size(); ++i)
    framebuffer[i] = static_cast<std::uint8_t>((i % 320) ^ (i / 320));
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>((i * 7) % 64);
  struct Case {
    int height;
    std::uint64_t checksum;
  };
  const Case cases[] = {
      {1080, 0xd7a70f43d6793079u}, {1440, 0xce6319f8255848d5u}, {2160, 0x7bff1be43e9731d9u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const int width = c.height * 4 / 3;
    CrtLook look;
    look.Plan(width, c.height);
    look.SetColours(runtime::PaletteView(palette.data(), palette.size()), {10, -20, 30});
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * c.height, 0);
    look.Draw(runtime::FramebufferView(framebuffer.data(), framebuffer.size()), pixels.data(),
              width);
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint32_t pixel : pixels) {
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (pixel >> shift) & 0xFFu;
        hash *= 0x100000001b3u;
      }
    }
    EXPECT_EQ(hash, c.checksum) << std::hex << "0x" << hash;
  }
}

TEST(GammaTables, FollowTheCurves) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(platform::picture::kDecode24[static_cast<std::size_t>(v)],
                65535 * std::pow(v / 255.0, 2.4), 0.5 + 1e-6);
    EXPECT_NEAR(platform::picture::kDecode22[static_cast<std::size_t>(v)],
                16777215 * std::pow(v / 255.0, 2.2), 0.5 + 1e-6);
  }
}

// Back from linear light: each value's own light gives the value again (from 3 on: below, the
// 16-bit light is too coarse to tell 1 and 2 from their neighbours), the midpoints split.
TEST(GammaTables, EncodingFindsTheNearestValue) {
  using platform::picture::EncodeLinear;
  EXPECT_EQ(EncodeLinear(0), 0);
  EXPECT_EQ(EncodeLinear(65535), 255);
  for (int v = 3; v < 256; ++v) {
    SCOPED_TRACE(v);
    const double light = 65535 * std::pow(v / 255.0, 2.2);
    EXPECT_EQ(EncodeLinear(static_cast<std::uint32_t>(std::lround(light))), v);
    const double below = 65535 * std::pow((v - 0.5) / 255.0, 2.2);
    EXPECT_EQ(EncodeLinear(static_cast<std::uint32_t>(std::floor(below)) - 1), v - 1);
  }
}

TEST(PictureControls, WorkedByHand) {
  using platform::picture::Adjust;
  using platform::picture::Rgb;
  struct Case {
    Rgb colour;
    platform::picture::PictureControls controls;
    Rgb adjusted;
  };
  const Case cases[] = {
      {{12, 200, 99}, {}, {12, 200, 99}},               // neutral
      {{0, 0, 0}, {100, 0, 0}, {128, 128, 128}},        // brightness 100: +128
      {{100, 200, 255}, {-50, 0, 0}, {36, 136, 191}},   // -50: -64
      {{10, 128, 250}, {0, -100, 0}, {128, 128, 128}},  // contrast -100: flat grey
      {{100, 200, 30}, {0, 100, 0}, {72, 255, 0}},      // 128 + 2 (v - 128), clamped
      {{100, 200, 30}, {0, 25, 0}, {93, 218, 5}},       // 128 + 1.25 (v - 128), -27.5 to -28
      {{255, 0, 0}, {0, 0, -100}, {54, 54, 54}},        // grey (54 * 255 + 128) / 256
      {{255, 0, 0}, {0, 0, 100}, {255, 0, 0}},          // 54 + 2 * 201, clamped; 54 - 108
      {{200, 100, 50}, {0, 0, 50}, {242, 91, 16}},      // grey 117: 117 + 1.5 (v - 117)
      {{200, 100, 50}, {20, 10, -30}, {206, 129, 90}},  // 175, 105, 70; 180, 103, 64; +26
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]));
    EXPECT_EQ(Adjust(c.colour, c.controls), c.adjusted);
  }
}

}  // namespace
