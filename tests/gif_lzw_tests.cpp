// GifLzw against giflib's own compressor: the same pixels coded both ways must give the same
// bytes, for runs (long strings), noise (the table filled and cleared many times over) and
// images of one pixel and of rows that end inside a string.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/record/gif_lzw.h"

namespace {

int Append(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

// One image of width x height in a GIF in memory, its pixels coded by giflib or by GifLzw.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& pixels, int width, int height,
                                 bool ours) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  ColorMapObject* colours = GifMakeMapObject(256, nullptr);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, colours), GIF_OK);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  platform::record::GifLzw lzw;
  if (ours) lzw.Begin(gif);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
    if (ours) {
      EXPECT_TRUE(lzw.Add(row, width));
    } else {
      EXPECT_EQ(EGifPutLine(gif, const_cast<GifByteType*>(row), width), GIF_OK);
    }
  }
  if (ours) {
    EXPECT_TRUE(lzw.Finish());
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(colours);
  return out;
}

TEST(GifLzw, CodesAsGiflibDoes) {
  std::mt19937 random(31);
  const auto noise = [&](std::size_t n, int colours) {
    std::vector<std::uint8_t> v(n);
    for (auto& p : v) p = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
    return v;
  };
  struct Case {
    std::string name;
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, {7}},
      {"one colour, a whole screen", 320, 200, std::vector<std::uint8_t>(64000, 0)},
      {"noise of 256 colours: the table cleared again and again", 320, 200, noise(64000, 256)},
      {"noise of 4 colours: long strings", 320, 200, noise(64000, 4)},
      {"odd rows of 3 colours", 37, 91, noise(37 * 91, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> theirs = Encode(c.pixels, c.width, c.height, false);
    const std::vector<std::uint8_t> ours = Encode(c.pixels, c.width, c.height, true);
    ASSERT_GT(theirs.size(), 0u);
    EXPECT_EQ(ours, theirs);
  }
}

}  // namespace
