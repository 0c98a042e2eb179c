// The line-by-line CRC against zlib's CRC-32 of the whole picture, for every engine this CPU
// has: whole pictures, runs of pictures each with some lines changed and marked (and some
// unchanged ones marked too), every line changed on its own, and the calls that take every
// line as new.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "platform/record/framebuffer_crc.h"

namespace {

using Engine = platform::record::FramebufferCrc::Engine;
constexpr std::size_t kLines = runtime::ChangedLines::kPictureLines;
constexpr std::size_t kLineBytes = runtime::ChangedLines::kLineBytes;

std::uint32_t ZlibCrc(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// A picture of exactly 64,000 bytes on the heap, so that the sanitizers see a read past it.
struct Picture {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(runtime::kFramebufferBytes);
  runtime::FramebufferView View() const {
    return runtime::FramebufferView(bytes.data(), bytes.size());
  }
  void Randomise(std::mt19937& random) {
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  }
  // New bytes for a line, at least one of them different.
  void ChangeLine(std::size_t line, std::mt19937& random) {
    std::uint8_t* start = bytes.data() + line * kLineBytes;
    for (std::size_t i = 0; i < kLineBytes; ++i) start[i] = static_cast<std::uint8_t>(random());
    start[random() % kLineBytes] ^= static_cast<std::uint8_t>(1u + random() % 255u);
  }
};

}  // namespace

namespace platform::record {
// The engine's name in the tests' messages.
void PrintTo(FramebufferCrc::Engine engine, std::ostream* out) {
  *out << FramebufferCrc::Name(engine);
}
}  // namespace platform::record

namespace {

class FramebufferCrcTest : public testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (!platform::record::FramebufferCrc::Supports(GetParam()))
      GTEST_SKIP() << "this CPU lacks the instructions of the "
                   << platform::record::FramebufferCrc::Name(GetParam()) << " engine";
  }
  bool Incremental() const { return GetParam() != Engine::kWhole; }
  std::mt19937 random{20261222};
};

TEST_P(FramebufferCrcTest, WholePicturesAreZlibsCrc) {
  struct Case {
    const char* what;
    int fill;  // every byte, or -1 for random bytes
  };
  const Case cases[] = {{"random", -1}, {"all zero", 0x00}, {"all 0xFF", 0xFF}, {"random", -1}};
  platform::record::FramebufferCrc running(GetParam());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture picture;
    if (c.fill < 0) {
      picture.Randomise(random);
    } else {
      std::fill(picture.bytes.begin(), picture.bytes.end(), static_cast<std::uint8_t>(c.fill));
    }
    // On a fresh one's first call, given no lines at all, and on one that saw other pictures
    // before, given no set of lines.
    runtime::ChangedLines none;
    none.Clear();
    platform::record::FramebufferCrc fresh(GetParam());
    EXPECT_EQ(fresh.Update(picture.View(), &none), ZlibCrc(picture.bytes));
    EXPECT_EQ(running.Update(picture.View(), nullptr), ZlibCrc(picture.bytes));
  }
}

// Pictures each with a random set of lines changed, from none to all of them; the marked set
// holds them, some unchanged lines and now and then the hidden lines past the picture.
TEST_P(FramebufferCrcTest, ARunOfPicturesWithTheirChangedLinesMarked) {
  Picture picture;
  picture.Randomise(random);
  platform::record::FramebufferCrc crc(GetParam());
  ASSERT_EQ(crc.Update(picture.View(), nullptr), ZlibCrc(picture.bytes));
  for (int update = 0; update < 200; ++update) {
    SCOPED_TRACE(testing::Message() << "update " << update);
    runtime::ChangedLines changed;
    changed.Clear();
    const std::size_t count = update % 10 == 0 ? kLines : random() % 400;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t line = update % 10 == 0 ? i : random() % kLines;
      picture.ChangeLine(line, random);
      changed.Mark(line * kLineBytes);
    }
    for (int i = 0; i < 20; ++i) changed.Mark((random() % kLines) * kLineBytes);
    if (update % 7 == 0) changed.MarkRange(runtime::kFramebufferBytes, 1536);
    ASSERT_EQ(crc.Update(picture.View(), &changed), ZlibCrc(picture.bytes));
  }
}

// Each line changed alone and marked, from the first to the last, which ends at the
// picture's last byte; with an incremental engine, a change left unmarked is not seen: the
// CRC is that of the picture with the line as it was.
TEST_P(FramebufferCrcTest, EveryLineChangedAlone) {
  Picture picture;
  picture.Randomise(random);
  platform::record::FramebufferCrc crc(GetParam());
  ASSERT_EQ(crc.Update(picture.View(), nullptr), ZlibCrc(picture.bytes));
  for (std::size_t line = 0; line < kLines; ++line) {
    SCOPED_TRACE(testing::Message() << "line " << line);
    runtime::ChangedLines changed;
    changed.Clear();
    changed.Mark(line * kLineBytes + line % kLineBytes);
    picture.ChangeLine(line, random);
    ASSERT_EQ(crc.Update(picture.View(), &changed), ZlibCrc(picture.bytes));
  }
  if (!Incremental()) return;
  const std::uint32_t before = ZlibCrc(picture.bytes);
  for (const std::size_t line : {std::size_t{0}, std::size_t{500}, kLines - 1}) {
    SCOPED_TRACE(testing::Message() << "unmarked line " << line);
    const std::vector<std::uint8_t> old = picture.bytes;
    picture.ChangeLine(line, random);
    runtime::ChangedLines changed;
    changed.Clear();
    changed.Mark(((line + 1) % kLines) * kLineBytes);
    EXPECT_EQ(crc.Update(picture.View(), &changed), before);
    picture.bytes = old;
  }
  EXPECT_EQ(crc.Update(picture.View(), nullptr), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, FramebufferCrcTest,
                         testing::Values(Engine::kVpclmul, Engine::kPclmul, Engine::kWhole),
                         [](const testing::TestParamInfo<Engine>& engine) {
                           return platform::record::FramebufferCrc::Name(engine.param);
                         });

// The default takes the first engine the CPU has, fastest first.
TEST(FramebufferCrcEngine, BestIsTheFastestTheCpuHas) {
  const Engine expected =
      platform::record::FramebufferCrc::Supports(Engine::kVpclmul)  ? Engine::kVpclmul
      : platform::record::FramebufferCrc::Supports(Engine::kPclmul) ? Engine::kPclmul
                                                                    : Engine::kWhole;
  EXPECT_EQ(platform::record::FramebufferCrc().UsedEngine(), expected);
  for (const Engine engine : {Engine::kVpclmul, Engine::kPclmul, Engine::kWhole}) {
    if (platform::record::FramebufferCrc::Supports(engine)) {
      EXPECT_EQ(platform::record::FramebufferCrc(engine).UsedEngine(), engine);
    }
  }
}

}  // namespace
