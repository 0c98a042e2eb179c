// The pixel pictures of the terminal: which protocol each kind of answer chooses and that the
// answers never pass on as keys, where the picture goes, what counts as changed, and the two
// encoders fed through the tests' terminal over the whole run: kitty rebuilds every picture
// exactly, sixel within 2 levels, each sending only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/graphics_probe.h"
#include "platform/terminal/kitty_graphics.h"
#include "platform/terminal/pixel_picture.h"
#include "platform/terminal/sixel_encoder.h"
#include "tests/enlarged_picture.h"
#include "tests/headless_pictures.h"
#include "tests/terminal_emulator.h"

namespace {

using platform::terminal::AnswerFilter;
using platform::terminal::Graphics;
using platform::terminal::GraphicsChoice;
using testing_terminal::HeadlessPictures;
using testing_terminal::Picture;

// The bytes a filter passes on when fed `input` in reads of `chunk` bytes.
std::string Filtered(AnswerFilter& filter, std::string_view input, std::size_t chunk) {
  std::string passed;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    const std::string_view part = input.substr(at, chunk);
    std::vector<std::uint8_t> out(part.size() + AnswerFilter::kMaxHeld);
    const int count = filter.Filter(reinterpret_cast<const std::uint8_t*>(part.data()),
                                    static_cast<int>(part.size()), out.data(), 0);
    passed.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(count));
  }
  // Then nothing more for a while: what is still held was typed.
  std::vector<std::uint8_t> out(AnswerFilter::kMaxHeld);
  EXPECT_EQ(filter.Expire(AnswerFilter::kHoldMicroseconds - 1, out.data()), 0);
  const int count = filter.Expire(AnswerFilter::kHoldMicroseconds, out.data());
  passed.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(count));
  return passed;
}

TEST(GraphicsAnswers, EachAnswerChoosesItsProtocolAndNoneReachesTheKeys) {
  struct Case {
    const char* name;
    std::string input;  // what the terminal sends: answers, and keys typed meanwhile
    GraphicsChoice choice;
    Graphics expected;
    std::string keys;  // what passes on
    int cellWidth;
    int cellHeight;
  };
  const std::string kittyOk = "\x1B_Gi=31;OK\x1B\\";
  const std::string cell = "\x1B[6;20;10t", area = "\x1B[4;480;800t";
  const std::string vt340 = "\x1B[?63;1;2;3;4;6;9;15;16;22;28c";  // sixel: attribute 4
  const std::string plain = "\x1B[?62;22c";                       // 22 (colour) but no 4
  const Case cases[] = {
      {"kitty answers", kittyOk + cell + area + plain, GraphicsChoice::kAuto, Graphics::kKitty, "",
       10, 20},
      {"kitty and sixel: kitty", kittyOk + vt340, GraphicsChoice::kAuto, Graphics::kKitty, "", 0,
       0},
      {"sixel in DA1", cell + vt340, GraphicsChoice::kAuto, Graphics::kSixel, "", 10, 20},
      {"kitty refuses, sixel in DA1",
       "\x1B_Gi=31;ENOTSUPPORTED:no direct transmission\x1B\\" + vt340, GraphicsChoice::kAuto,
       Graphics::kSixel, "", 0, 0},
      {"neither", plain, GraphicsChoice::kAuto, Graphics::kBlocks, "", 0, 0},
      {"attribute 4 only as a number's digit", "\x1B[?62;14;44c", GraphicsChoice::kAuto,
       Graphics::kBlocks, "", 0, 0},
      {"no answer", "", GraphicsChoice::kAuto, Graphics::kBlocks, "", 0, 0},
      {"keys around the answers", "x" + kittyOk + "\x1B[A" + cell + "q\x1B[1;5C" + vt340 + "\x1B",
       GraphicsChoice::kAuto, Graphics::kKitty, "x\x1B[Aq\x1B[1;5C\x1B", 10, 20},
      {"forced blocks", kittyOk + vt340, GraphicsChoice::kBlocks, Graphics::kBlocks, "", 0, 0},
      {"forced sixel", kittyOk + plain, GraphicsChoice::kSixel, Graphics::kSixel, "", 0, 0},
      {"forced kitty, no answer", "", GraphicsChoice::kKitty, Graphics::kKitty, "", 0, 0},
  };
  for (const Case& c : cases) {
    // Whole, and one byte per read: an answer split over reads is taken all the same.
    for (const std::size_t chunk : {c.input.size() + 1, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (chunk == 1 ? ", byte by byte" : ", in one read"));
      AnswerFilter filter;
      const std::string keys = Filtered(filter, c.input, chunk);
      EXPECT_EQ(keys, c.keys);
      EXPECT_EQ(platform::terminal::ChooseGraphics(c.choice, filter.Answers()), c.expected);
      EXPECT_EQ(filter.Answers().attributes, c.input.find("c") != std::string::npos &&
                                                 c.input.find("\x1B[?") != std::string::npos);
      EXPECT_EQ(filter.Answers().cellWidth, c.cellWidth);
      EXPECT_EQ(filter.Answers().cellHeight, c.cellHeight);
    }
  }
}

TEST(PixelLayout, WholeMultiplesOf320x240CentredOnACell) {
  struct Case {
    int columns, rows, cellWidth, cellHeight, spareRows, maxScale;
    platform::terminal::PixelLayout expected;  // columns..cellHeight copied from the case
  };
  const Case cases[] = {
      // 640x384 pixels: 320x240 once, centred: 160 px = 20 columns, 72 px = 4 rows (4.5)
      {80, 24, 8, 16, 0, 4, {0, 0, 0, 0, 20, 4, 320, 240}},
      // xterm's 6x13 font, 120x45 cells less the spare row: 720x572, twice
      {120, 45, 6, 13, 1, 3, {0, 0, 0, 0, 6, 3, 640, 480}},
      // a huge terminal: the largest multiple allowed
      {1000, 400, 10, 20, 0, 4, {0, 0, 0, 0, 436, 176, 1280, 960}},
      // too small for 320x240: the largest 4:3 picture, 200x150 in 200x160
      {25, 10, 8, 16, 0, 4, {0, 0, 0, 0, 0, 0, 200, 150}},
      // nothing fits
      {0, 24, 8, 16, 0, 4, {}},
      {80, 1, 8, 16, 1, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cells of " +
                 std::to_string(c.cellWidth) + "x" + std::to_string(c.cellHeight));
    platform::terminal::PixelLayout expected = c.expected;
    expected.columns = c.columns;
    expected.rows = c.rows;
    expected.cellWidth = c.cellWidth;
    expected.cellHeight = c.cellHeight;
    const platform::terminal::PixelLayout got = platform::terminal::FitPixels(
        c.columns, c.rows, c.cellWidth, c.cellHeight, c.spareRows, c.maxScale);
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.height, expected.height);
    if (expected.width > 0) {
      EXPECT_EQ(got, expected);
    }
  }
}

// The changes of `after` from `before`, as rectangles.
std::vector<platform::terminal::ChangedRect> Changes(const Picture& before, const Picture& after) {
  platform::terminal::ChangedRects changes;
  platform::terminal::FindChanges(
      runtime::FramebufferView(before.framebuffer), runtime::PaletteView(before.palette),
      runtime::FramebufferView(after.framebuffer), runtime::PaletteView(after.palette), changes);
  return {changes.rects.begin(), changes.rects.begin() + changes.count};
}

TEST(PixelChange, ThePixelsWhoseIndexOrColourChangedByBandsAndRuns) {
  using Rect = platform::terminal::ChangedRect;
  Picture base{};  // black, with a few colours here and there
  base.framebuffer[50 * 320 + 100] = 7;
  base.framebuffer[60 * 320 + 10] = 7;
  struct Case {
    const char* name;
    std::function<void(Picture&)> change;
    std::vector<Rect> expected;
  };
  const Case cases[] = {
      {"one pixel", [](Picture& p) { p.framebuffer[5 * 320 + 7] = 1; }, {{7, 5, 8, 6}}},
      {"two pixels of one band, close: one run",
       [](Picture& p) {
         p.framebuffer[17 * 320 + 30] = 1;
         p.framebuffer[20 * 320 + 44] = 1;
       },
       {{30, 17, 45, 21}}},
      {"two pixels of one band, far apart: two runs",
       [](Picture& p) {
         p.framebuffer[17 * 320 + 30] = 1;
         p.framebuffer[20 * 320 + 300] = 1;
       },
       {{30, 17, 31, 21}, {300, 17, 301, 21}}},
      {"two bands",
       [](Picture& p) {
         p.framebuffer[7 * 320 + 30] = 1;
         p.framebuffer[8 * 320 + 30] = 1;
       },
       {{30, 7, 31, 8}, {30, 8, 31, 9}}},
      {"more runs than a band holds: the last takes the rest",
       [](Picture& p) {
         for (int x = 0; x < 320; x += 40) p.framebuffer[100 * 320 + x] = 1;
       },
       {{0, 100, 1, 101}, {40, 100, 41, 101}, {80, 100, 81, 101}, {120, 100, 281, 101}}},
      {"a colour in use: the pixels that use it",
       [](Picture& p) { p.palette[7 * 3 + 1] = 5; },
       {{100, 50, 101, 51}, {10, 60, 11, 61}}},
      {"a colour in use nowhere", [](Picture& p) { p.palette[9 * 3] = 5; }, {}},
      {"nothing", [](Picture&) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture after = base;
    c.change(after);
    EXPECT_EQ(Changes(base, after), c.expected);
  }
}

TEST(SixelColours, PercentComesBackWithinTwoLevels) {
  for (int component = 0; component < 64; ++component) {
    const int percent =
        platform::terminal::SixelEncoder::Percent(static_cast<std::uint8_t>(component));
    const int widened = platform::WidenComponent(static_cast<std::uint8_t>(component));
    // As a terminal scales percent back: rounded, or cut.
    for (const int back : {(percent * 255 + 50) / 100, percent * 255 / 100}) {
      EXPECT_LE(std::abs(back - widened), 2) << "component " << component;
    }
  }
}

std::size_t Median(std::vector<std::size_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Sizes {
  int columns, rows, cellWidth, cellHeight;
};

// The bytes of every picture of the run through an encoder into the tests' terminal; after
// each, the terminal must show the picture. The bytes of each frame as sent, and as a whole
// picture would take.
struct FrameBytes {
  std::vector<std::size_t> sent;
  std::vector<std::size_t> whole;
};
template <typename Protocol, typename Check>
FrameBytes RunThrough(const Sizes& sizes, int spareRows, int maxScale,
                      testing_terminal::Emulator& terminal, Check check) {
  Protocol protocol, wholeProtocol;
  const platform::terminal::PixelLayout layout = platform::terminal::FitPixels(
      sizes.columns, sizes.rows, sizes.cellWidth, sizes.cellHeight, spareRows, maxScale);
  protocol.Resize(layout);
  wholeProtocol.Resize(layout);
  FrameBytes bytes;
  const auto& pictures = HeadlessPictures();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const runtime::FramebufferView framebuffer(pictures[i].framebuffer);
    const runtime::PaletteView palette(pictures[i].palette);
    const std::string_view frame = protocol.Frame(framebuffer, palette);
    bytes.sent.push_back(frame.size());
    terminal.Feed(frame);
    if (!check(protocol.Layout(), pictures[i], i)) break;
    wholeProtocol.Forget();
    bytes.whole.push_back(wholeProtocol.Frame(framebuffer, palette).size());
  }
  return bytes;
}

// Every frame after the first sends what changed: at the median no more than `share` of a
// whole picture's bytes. The figures are printed for the record; the bytes per frame of the
// README.
void ExpectOnlyChangesSent(const char* protocol, const Sizes& sizes, const FrameBytes& bytes,
                           double share) {
  ASSERT_EQ(bytes.sent.size(), HeadlessPictures().size());
  const std::vector<std::size_t> sent(bytes.sent.begin() + 1, bytes.sent.end());
  const std::vector<std::size_t> whole(bytes.whole.begin() + 1, bytes.whole.end());
  EXPECT_LT(static_cast<double>(Median(sent)), static_cast<double>(Median(whole)) * share);
  EXPECT_EQ(bytes.sent[0], bytes.whole[0]);
  std::printf(
      "%s, %dx%d cells of %dx%d: whole picture median %zu bytes (max %zu); sent median "
      "%zu (max %zu)\n",
      protocol, sizes.columns, sizes.rows, sizes.cellWidth, sizes.cellHeight, Median(whole),
      *std::max_element(whole.begin(), whole.end()), Median(sent),
      *std::max_element(sent.begin(), sent.end()));
}

TEST(KittyGraphics, TheTerminalRebuildsEveryPictureExactly) {
  for (const Sizes& sizes : {Sizes{80, 24, 8, 16}, Sizes{100, 40, 8, 16}}) {
    SCOPED_TRACE(std::to_string(sizes.columns) + "x" + std::to_string(sizes.rows));
    testing_terminal::Emulator terminal(sizes.columns, sizes.rows);
    const auto bytes = RunThrough<platform::terminal::KittyGraphics>(
        sizes, 0, platform::terminal::KittyGraphics::kMaxScale, terminal,
        [&](const platform::terminal::PixelLayout& layout, const Picture& picture,
            std::size_t index) {
          const auto& image = terminal.kitty;
          if (image.width != layout.width || image.height != layout.height ||
              image.column != layout.left || image.row != layout.top) {
            ADD_FAILURE() << "picture " << index << ": the image is not where it belongs";
            return false;
          }
          for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
              const std::size_t at = static_cast<std::size_t>((y * image.width + x) * 3);
              const std::uint32_t got = static_cast<std::uint32_t>(
                  image.rgb[at] << 16 | image.rgb[at + 1] << 8 | image.rgb[at + 2]);
              if (got !=
                  testing_terminal::EnlargedPixel(picture, x, y, layout.width, layout.height)) {
                ADD_FAILURE() << "picture " << index << " differs at " << x << "," << y;
                return false;
              }
            }
          }
          return terminal.errors.empty();
        });
    EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
    // Each changed picture goes whole.
    ExpectOnlyChangesSent("kitty", sizes, bytes, 1.01);
    EXPECT_EQ(terminal.KittyImagesKept(), 1u) << "each picture's image deletes the one before";
  }
}

TEST(SixelEncoder, TheTerminalShowsEveryPictureWithinTwoLevels) {
  for (const Sizes& sizes : {Sizes{100, 40, 6, 13}, Sizes{120, 45, 6, 13}}) {
    SCOPED_TRACE(std::to_string(sizes.columns) + "x" + std::to_string(sizes.rows));
    testing_terminal::Emulator terminal(sizes.columns, sizes.rows);
    terminal.SetCellSize(sizes.cellWidth, sizes.cellHeight);
    const auto bytes = RunThrough<platform::terminal::SixelEncoder>(
        sizes, platform::terminal::SixelEncoder::kSpareRows,
        platform::terminal::SixelEncoder::kMaxScale, terminal,
        [&](const platform::terminal::PixelLayout& layout, const Picture& picture,
            std::size_t index) {
          const int left = layout.left * layout.cellWidth, top = layout.top * layout.cellHeight;
          for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < layout.width; ++x) {
              const std::uint32_t want =
                  testing_terminal::EnlargedPixel(picture, x, y, layout.width, layout.height);
              if (!testing_terminal::WithinLevels(terminal.SixelPixel(left + x, top + y), want,
                                                  2)) {
                ADD_FAILURE() << "picture " << index << " differs at " << x << "," << y;
                return false;
              }
            }
          }
          return terminal.errors.empty();
        });
    EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
    // Sparks fly from row 16 to row 193 in every frame: the band is nearly the picture, and
    // sixel rows that start at a cell other than the first cost a little more.
    ExpectOnlyChangesSent("sixel", sizes, bytes, 1.1);
  }
}

// A change to a few rows: sixel sends that band of rows from the cell row it starts in, kitty
// the other image (without clearing the screen), and the terminal shows the changed picture.
TEST(PixelProtocols, AChangeOfAFewRowsSendsOnlyThoseRows) {
  const Picture& before = HeadlessPictures()[100];
  Picture after = before;
  for (int y = 152; y < 156; ++y) {
    for (int x = 40; x < 60; ++x) after.framebuffer[static_cast<std::size_t>(y * 320 + x)] = 15;
  }
  struct Case {
    const char* name;
    std::function<std::unique_ptr<platform::terminal::PixelProtocol>()> make;
    Sizes sizes;
    int spareRows;
    // What the second frame must contain, and whether it is at most an eighth of a whole one.
    std::string expected;
    bool small;
  };
  const Case cases[] = {
      // 320x240 at column 20, row 4 (0-based).
      {"kitty",
       [] { return std::make_unique<platform::terminal::KittyGraphics>(); },
       {80, 24, 8, 16},
       0,
       "\x1B_Ga=t,f=24,s=320,v=240,i=2,",
       false},
      // Cells of 6x13: row 183 is in the cell row from 182; the band is 6 rows, whole width.
      {"sixel",
       [] { return std::make_unique<platform::terminal::SixelEncoder>(); },
       {100, 40, 6, 13},
       platform::terminal::SixelEncoder::kSpareRows,
       "\"1;1;320;6#",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<platform::terminal::PixelProtocol> protocol = c.make();
    const platform::terminal::PixelLayout layout = platform::terminal::FitPixels(
        c.sizes.columns, c.sizes.rows, c.sizes.cellWidth, c.sizes.cellHeight, c.spareRows, 3);
    protocol->Resize(layout);
    testing_terminal::Emulator terminal(c.sizes.columns, c.sizes.rows);
    terminal.SetCellSize(c.sizes.cellWidth, c.sizes.cellHeight);
    const std::size_t whole = protocol
                                  ->Frame(runtime::FramebufferView(before.framebuffer),
                                          runtime::PaletteView(before.palette))
                                  .size();
    terminal.Feed(protocol->Frame(runtime::FramebufferView(before.framebuffer),
                                  runtime::PaletteView(before.palette)));
    EXPECT_TRUE(protocol
                    ->Frame(runtime::FramebufferView(before.framebuffer),
                            runtime::PaletteView(before.palette))
                    .empty())
        << "an unchanged picture sends nothing";
    protocol->Forget();
    terminal.Feed(protocol->Frame(runtime::FramebufferView(before.framebuffer),
                                  runtime::PaletteView(before.palette)));
    const std::string change(protocol->Frame(runtime::FramebufferView(after.framebuffer),
                                             runtime::PaletteView(after.palette)));
    EXPECT_NE(change.find(c.expected), std::string::npos) << change.substr(0, 80);
    if (c.small) {
      EXPECT_LT(change.size() * 8, whole) << "bytes of the change, of the whole picture";
    }
    EXPECT_EQ(change.find("\x1B[2J"), std::string::npos) << "the screen is not cleared";
    terminal.Feed(change);
    EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
    const int left = layout.left * layout.cellWidth, top = layout.top * layout.cellHeight;
    int wrong = 0;
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const std::uint32_t want =
            testing_terminal::EnlargedPixel(after, x, y, layout.width, layout.height);
        std::uint32_t got = 0;
        if (c.name == std::string_view("kitty")) {
          const std::size_t at = static_cast<std::size_t>((y * layout.width + x) * 3);
          got = static_cast<std::uint32_t>(terminal.kitty.rgb[at] << 16 |
                                           terminal.kitty.rgb[at + 1] << 8 |
                                           terminal.kitty.rgb[at + 2]);
        } else {
          got = terminal.SixelPixel(left + x, top + y);
        }
        wrong += testing_terminal::WithinLevels(got, want, 2) ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
