// The whole intro in-process on the fake host: the number of frames, the palette of every
// frame (full ramp, then the fade), the flame and torch in every frame, the sparks away from
// the torch, the random numbers drawn, and two runs giving the same bytes.
//
// Only the scene effects and the palette are checked here; the title card, the text and the
// scroller (pixel rows 8..55 of the scene, rows 8..47 over the flame) are left to their own
// tests, so spark pixels are looked at from row 56 down.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "intro/palette_ramp.h"
#include "intro/run_intro.h"
#include "runtime/pc.h"
#include "runtime/random_source.h"
#include "runtime/run_error.h"
#include "tests/fake_host.h"

namespace {

struct Picture {
  std::int64_t frame;
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer;
  std::array<std::uint8_t, runtime::kPaletteBytes> palette;
};

// A text the run told, with the number of pictures handed out before it.
struct ToldText {
  std::size_t picturesBefore;
  std::string text;
  bool operator==(const ToldText&) const = default;
};

// Keeps a copy of every picture the run hands out (title card = frame 0), and the texts it
// tells.
class Recorder : public runtime::PictureSink {
 public:
  void TakeText(std::string_view text) override {
    texts.push_back({pictures.size(), std::string(text)});
  }
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t) override {
    auto& picture = pictures.emplace_back();
    picture.frame = frame;
    std::copy(framebuffer.begin(), framebuffer.end(), picture.framebuffer.begin());
    std::copy(palette.begin(), palette.end(), picture.palette.begin());
  }
  void Finish() override {}
  std::vector<Picture> pictures;
  std::vector<ToldText> texts;
};

struct WholeRun {
  std::vector<Picture> pictures;  // [0] the title card, [k] frame k
  std::vector<ToldText> texts;    // what the run told, in order
  std::unique_ptr<intro::IntroState> state;
  std::uint32_t randomState = 0;
  bool ended = false;
};

// The run takes the fast path unless asked for the reference one.
WholeRun RunWholeIntro(bool referencePath = false) {
  runtime::SetFloatingPointMode();
  testing_support::FakeHost host;
  Recorder recorder;
  recorder.pictures.reserve(266);
  runtime::Settings settings;
  settings.paced = false;
  settings.referencePath = referencePath;
  settings.sinks.push_back(&recorder);
  runtime::Pc pc(host, settings);
  WholeRun run;
  run.state = std::make_unique<intro::IntroState>();
  try {
    intro::RunIntro(pc, *run.state);
  } catch (const runtime::ProgramEnd&) {
    run.ended = true;
  }
  run.pictures = std::move(recorder.pictures);
  run.texts = std::move(recorder.texts);
  run.randomState = pc.random.randomState;
  return run;
}

class WholeRunTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { first = new WholeRun(RunWholeIntro()); }
  static void TearDownTestSuite() {
    delete first;
    first = nullptr;
  }

  static std::array<int, 3> EntryOf(const Picture& picture, int index) {
    return {picture.palette[index * 3], picture.palette[index * 3 + 1],
            picture.palette[index * 3 + 2]};
  }
  static int Pixel(const Picture& picture, int x, int y) {
    return picture.framebuffer[y * 320 + x];
  }

  static WholeRun* first;
};

WholeRun* WholeRunTest::first = nullptr;

TEST_F(WholeRunTest, Runs264FramesAndEnds) {
  ASSERT_TRUE(first->ended);
  ASSERT_EQ(first->pictures.size(), 265u);
  for (std::size_t k = 0; k < first->pictures.size(); ++k)
    EXPECT_EQ(first->pictures[k].frame, int(k));
  EXPECT_EQ(first->state->frameCount, 264);
  EXPECT_EQ(first->state->sparkCount, 300);
  EXPECT_EQ(first->state->fadeLevel, 0);
  // 25 random numbers per frame, no more and no fewer.
  runtime::RandomSource reference;
  for (int i = 0; i < 264 * 25; ++i) reference.NextRandom();
  EXPECT_EQ(first->randomState, reference.randomState);
}

TEST_F(WholeRunTest, PaletteIsTheFullRampUntilFrame200) {
  for (int k = 1; k <= 200; ++k) {
    SCOPED_TRACE(k);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(EntryOf(first->pictures[k], i), intro::RampColour(i)) << i;
  }
  // Frame 201 is the first to differ: the fade never shows a full-level frame.
  EXPECT_NE(first->pictures[201].palette, first->pictures[200].palette);
}

TEST_F(WholeRunTest, FadeEntriesOfTheRealRun) {
  struct Case {
    int frame, index;
    std::array<int, 3> rgb;
  };
  const Case cases[] = {
      {201, 63, {62, 0, 0}},    {201, 32, {32, 0, 0}},    {201, 33, {32, 0, 0}},
      {201, 255, {62, 62, 62}}, {232, 1, {0, 0, 0}},      {232, 3, {2, 0, 0}},
      {232, 127, {32, 32, 0}},  {232, 255, {32, 32, 32}}, {263, 255, {1, 1, 1}},
      {263, 63, {1, 0, 0}},     {263, 32, {0, 0, 0}},     {263, 64, {1, 0, 0}},
      {263, 191, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", entry " << c.index);
    EXPECT_EQ(EntryOf(first->pictures[c.frame], c.index), c.rgb);
  }
  for (int i = 64; i <= 191; ++i) EXPECT_EQ(EntryOf(first->pictures[263], i)[0], 1) << i;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(EntryOf(first->pictures[264], i), (std::array<int, 3>{0, 0, 0})) << i;
  // Every fade frame is darker than or as dark as the one before, entry by entry.
  for (int k = 201; k <= 264; ++k) {
    for (std::size_t b = 0; b < runtime::kPaletteBytes; ++b) {
      ASSERT_LE(first->pictures[k].palette[b], first->pictures[k - 1].palette[b]) << k << ", " << b;
    }
  }
}

// In every frame: the torch whole, the seed row in 64..190, the flame no hotter than the seed
// row allows, and every other pixel below the scroller either a spark in the fountains'
// columns or black.
TEST_F(WholeRunTest, FlameTorchAndSparksInEveryFrame) {
  for (int k = 1; k <= 264; ++k) {
    SCOPED_TRACE(k);
    const Picture& p = first->pictures[k];
    for (int x = 145; x <= 175; ++x) {
      const int colour = 255 - 4 * std::abs(160 - x);
      for (int y = 101; y <= 104; ++y) ASSERT_EQ(Pixel(p, x, y), colour) << x << ", " << y;
      if (x < 150 || x > 170) continue;
      for (int y = 105; y <= 199; ++y) ASSERT_EQ(Pixel(p, x, y), colour) << x << ", " << y;
      ASSERT_GE(Pixel(p, x, 100), 64);
      ASSERT_LE(Pixel(p, x, 100), 190);
      // Heat loses at least 5 per row above the seed row (rows 50..62 stay 0), and rises one
      // row per frame. The scroller's cells over these columns end at pixel row 47.
      for (int y = 50; y <= 99; ++y) {
        const int rowsUp = 100 - y;
        ASSERT_LE(Pixel(p, x, y), std::max(0, 190 - 5 * rowsUp)) << x << ", " << y;
        if (rowsUp > k) {
          ASSERT_EQ(Pixel(p, x, y), 0) << x << ", " << y;
        }
      }
    }
    for (int y = 56; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool flame = x >= 150 && x <= 170 && y >= 50 && y <= 100;
        const bool rim = x >= 145 && x <= 175 && y >= 101 && y <= 104;
        const bool body = x >= 150 && x <= 170 && y >= 105;
        if (flame || rim || body) continue;
        const int v = Pixel(p, x, y);
        if (v == 0) continue;
        ASSERT_TRUE((x >= 4 && x <= 81) || (x >= 239 && x <= 316)) << x << ", " << y << " = " << v;
        ASSERT_GE(v, 193) << x << ", " << y;  // spark colours, from the grey band
      }
    }
  }
  // The sparks are there: both fountains show in a frame of the scene.
  const Picture& mid = first->pictures[100];
  int left = 0, right = 0;
  for (int y = 56; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (Pixel(mid, x, y) == 0) continue;
      if (x <= 81) ++left;
      if (x >= 239) ++right;
    }
  }
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);
}

TEST_F(WholeRunTest, FirstFrameFlameComesFromItsSeedRow) {
  const Picture& p = first->pictures[1];
  const auto seed = [&p](int x) { return (x < 150 || x > 170) ? 0 : Pixel(p, x, 100); };
  for (int x = 150; x <= 170; ++x) {
    EXPECT_EQ(Pixel(p, x, 99), std::max(0, (seed(x - 1) + seed(x) + seed(x + 1)) / 3 - 5)) << x;
    for (int y = 50; y <= 98; ++y) EXPECT_EQ(Pixel(p, x, y), 0) << x << ", " << y;
  }
}

TEST_F(WholeRunTest, TwoRunsGiveTheSameBytes) {
  const WholeRun second = RunWholeIntro();
  ASSERT_EQ(second.pictures.size(), first->pictures.size());
  for (std::size_t k = 0; k < second.pictures.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(second.pictures[k].framebuffer, first->pictures[k].framebuffer);
    ASSERT_EQ(second.pictures[k].palette, first->pictures[k].palette);
  }
  EXPECT_EQ(second.randomState, first->randomState);
}

// The note while the title card is drawn, before it is handed out; the message (without its
// blocks) once, in frame 2, whose last column shows its first character; the bar, blanks and
// blocks only, tells nothing. The message comes round twice more in the run and is not told
// again.
TEST_F(WholeRunTest, TellsTheNoteThenTheMessageOnceAsItStartsToScroll) {
  const std::vector<ToldText> expected = {
      {0, "Note: This intro is written in BASIC"},
      {2,
       "Fast Intro made by Klovinger for Drubo/Halvering 2001 Codesport Jamboree >>> Hier "
       "kommt die Currywurst"}};
  EXPECT_EQ(first->texts, expected);
  EXPECT_EQ(RunWholeIntro(true).texts, expected);
}

// The tabled steps against the plain ones: every picture, and every variable of the program
// at the end, bit for bit.
TEST_F(WholeRunTest, TheReferencePathGivesTheSamePicturesAndVariables) {
  const WholeRun reference = RunWholeIntro(true);
  ASSERT_TRUE(reference.ended);
  ASSERT_EQ(reference.pictures.size(), first->pictures.size());
  for (std::size_t k = 0; k < reference.pictures.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(reference.pictures[k].framebuffer, first->pictures[k].framebuffer);
    ASSERT_EQ(reference.pictures[k].palette, first->pictures[k].palette);
  }
  EXPECT_EQ(reference.randomState, first->randomState);
  const auto bits = [](const runtime::Single& v) {
    return std::bit_cast<std::uint32_t>(v.Stored());
  };
  const intro::IntroState& plain = *reference.state;
  const intro::IntroState& tabled = *first->state;
  const struct {
    const char* name;
    const runtime::Single& plain;
    const runtime::Single& tabled;
  } singles[] = {
      {"gravity", plain.gravity, tabled.gravity},
      {"sparkCount", plain.sparkCount, tabled.sparkCount},
      {"frameCount", plain.frameCount, tabled.frameCount},
      {"fadeLevel", plain.fadeLevel, tabled.fadeLevel},
      {"outerRadius", plain.outerRadius, tabled.outerRadius},
      {"innerRadius", plain.innerRadius, tabled.innerRadius},
      {"scrollIndex", plain.scrollIndex, tabled.scrollIndex},
  };
  for (const auto& v : singles) EXPECT_EQ(bits(v.plain), bits(v.tabled)) << v.name;
  EXPECT_EQ(plain.barLine, tabled.barLine);
  EXPECT_EQ(plain.messageLine, tabled.messageLine);
  for (std::size_t ring = 0; ring < plain.rings.size(); ++ring) {
    SCOPED_TRACE(testing::Message() << "ring " << ring);
    EXPECT_EQ(bits(plain.rings[ring].x), bits(tabled.rings[ring].x));
    EXPECT_EQ(bits(plain.rings[ring].y), bits(tabled.rings[ring].y));
  }
  for (int slot = 0; slot < effects::kSparkSlots; ++slot) {
    SCOPED_TRACE(testing::Message() << "spark slot " << slot);
    const effects::Spark& a = plain.sparks[slot];
    const effects::Spark& b = tabled.sparks[slot];
    ASSERT_EQ(
        (std::array{bits(a.x), bits(a.y), bits(a.vx), bits(a.vy), bits(a.radius), bits(a.heat)}),
        (std::array{bits(b.x), bits(b.y), bits(b.vx), bits(b.vy), bits(b.radius), bits(b.heat)}));
  }
}

}  // namespace
