// The window's CPU scaling: the taps of the linear step where the captures of Mesa's and SDL's
// software renderers under Xvfb fixed them, and a picture drawn again only where it changed
// against the same picture drawn whole, through every frame of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/sdl_window.h"
#include "platform/display/window_scaler.h"
#include "tests/headless_pictures.h"

namespace {

using platform::display::LinearWeights;

// Rows of a 960x720 window (200 rows enlarged 4 times, 800 to 720), read off the windows both
// renderers drew, and its columns, a whole enlargement that blends nothing.
TEST(WindowScaler, TapsOfTheLinearStepAsTheRenderersTakeThem) {
  struct Case {
    int sources, factor, outputs;
    LinearWeights weights;
    int index;
    platform::display::ScaleTap expected;
  };
  const Case cases[] = {
      {200, 4, 720, LinearWeights::kEighthsRounded, 0, {0, 0, 0}},
      {200, 4, 720, LinearWeights::kEighthsRounded, 3, {0, 1, 100}},
      {200, 4, 720, LinearWeights::kEighthsRounded, 7, {1, 2, 213}},
      {200, 4, 720, LinearWeights::kEighthsRounded, 10, {2, 3, 43}},
      {200, 4, 720, LinearWeights::kEighthsRounded, 158, {43, 44, 156}},
      {200, 4, 720, LinearWeights::kEighthsRounded, 719, {199, 199, 0}},
      {200, 4, 720, LinearWeights::kSeventhsFloored, 3, {0, 1, 49}},
      {200, 4, 720, LinearWeights::kSeventhsFloored, 158, {43, 44, 77}},  // 16.16 steps drift
      {200, 4, 720, LinearWeights::kSeventhsFloored, 439, {121, 122, 106}},
      {200, 4, 720, LinearWeights::kSeventhsFloored, 442, {122, 123, 20}},
      {320, 3, 960, LinearWeights::kEighthsRounded, 500, {166, 167, 0}},  // a whole enlargement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sources << "x" << c.factor << " to " << c.outputs << ", "
                 << (c.weights == LinearWeights::kEighthsRounded ? "eighths" : "sevenths")
                 << ", output " << c.index);
    const std::vector<platform::display::ScaleTap> taps =
        platform::display::ScaleTaps(c.sources, c.factor, c.outputs, c.weights);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.outputs));
    const platform::display::ScaleTap& tap = taps[static_cast<std::size_t>(c.index)];
    EXPECT_EQ(tap.first, c.expected.first);
    EXPECT_EQ(tap.second, c.expected.second);
    EXPECT_EQ(tap.weight, c.expected.weight);
  }
}

TEST(WindowScaler, ChangesSpanTheFirstToTheLastChangedPixelOfEachRow) {
  std::array<std::uint8_t, runtime::kFramebufferBytes> before{};
  std::array<std::uint8_t, runtime::kFramebufferBytes> after{};
  platform::display::PictureChanges changes;
  EXPECT_FALSE(platform::display::FindChanges(before, after, changes));
  after[5 * 320 + 7] = 1;
  after[5 * 320 + 300] = 1;
  after[199 * 320 + 319] = 2;
  ASSERT_TRUE(platform::display::FindChanges(before, after, changes));
  for (int y = 0; y < 200; ++y) {
    SCOPED_TRACE(y);
    const platform::display::RowChange& change = changes[static_cast<std::size_t>(y)];
    if (y == 5) {
      EXPECT_EQ(change.first, 7);
      EXPECT_EQ(change.last, 300);
    } else if (y == 199) {
      EXPECT_EQ(change.first, 319);
      EXPECT_EQ(change.last, 319);
    } else {
      EXPECT_GT(change.first, change.last);
    }
  }
}

// Every frame of a run drawn twice: whole into one output, and into another only where it
// changed (whole again when the palette changes, as the window does). Both outputs are equal
// after every frame, and nothing outside the reported rectangle moved.
TEST(WindowScaler, DrawingTheChangesGivesTheWholePicture) {
  const auto& pictures = testing_terminal::HeadlessPictures();
  ASSERT_EQ(pictures.size(), 265u);
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{960, 720}, Size{1920, 1080}, Size{1001, 677}}) {
    for (const LinearWeights weights :
         {LinearWeights::kEighthsRounded, LinearWeights::kSeventhsFloored}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", weights "
                                      << static_cast<int>(weights));
      const platform::display::PictureRect rect =
          platform::display::FitPicture(size.width, size.height);
      const platform::display::ScaleFactors factors =
          platform::display::IntegerFactors(rect.width, rect.height);
      platform::display::WindowScaler whole;
      platform::display::WindowScaler partial;
      whole.Plan(size.width, size.height, rect, factors, weights);
      partial.Plan(size.width, size.height, rect, factors, weights);
      const std::size_t count =
          static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
      std::vector<std::uint32_t> expected(count);
      std::vector<std::uint32_t> actual(count);
      std::vector<std::uint32_t> before(count);
      std::array<std::uint32_t, 256> argb{};
      for (std::size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& picture = pictures[k];
        platform::display::BuildArgbTable(runtime::PaletteView(picture.palette), argb);
        whole.DrawAll(picture.framebuffer, argb, expected.data(), size.width);
        if (k == 0 || picture.palette != pictures[k - 1].palette) {
          partial.DrawAll(picture.framebuffer, argb, actual.data(), size.width);
        } else {
          platform::display::PictureChanges changes;
          platform::display::FindChanges(pictures[k - 1].framebuffer, picture.framebuffer, changes);
          before = actual;
          const platform::display::PictureRect drawn =
              partial.DrawChanges(picture.framebuffer, argb, changes, actual.data(), size.width);
          for (int y = 0; y < size.height; ++y) {
            const auto row = static_cast<std::ptrdiff_t>(y) * size.width;
            const bool across = y >= drawn.y && y < drawn.y + drawn.height;
            const auto unchanged = [&](int from, int to) {
              return std::equal(actual.begin() + row + from, actual.begin() + row + to,
                                before.begin() + row + from);
            };
            ASSERT_TRUE(across
                            ? unchanged(0, drawn.x) && unchanged(drawn.x + drawn.width, size.width)
                            : unchanged(0, size.width))
                << "row " << y << " changed outside the drawn rectangle";
          }
        }
        ASSERT_EQ(actual, expected);
      }
    }
  }
}

}  // namespace
