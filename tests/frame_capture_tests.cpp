// Frame capture: the PNG files read back as indexed 320x200 pictures with the widened palette,
// the checksum lines, and the frame directory checks.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/picture/crt_look.h"
#include "platform/record/frame_capture.h"
#include "platform/record/png_writer.h"
#include "platform/record/portable_crc32.h"
#include "tests/test_files.h"
#include "tests/video_decoding.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryDirectory;

struct Picture {
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
};

Picture TestPicture() {
  Picture picture;
  for (std::size_t i = 0; i < picture.framebuffer.size(); ++i)
    picture.framebuffer[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  for (std::size_t i = 0; i < picture.palette.size(); ++i)
    picture.palette[i] = static_cast<std::uint8_t>(i % 64);
  return picture;
}

TEST(PngWriter, WritesAnIndexedPictureWithTheWidenedPalette) {
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-png");
  const std::string path = (directory / "frame.png").string();
  platform::record::DirectoryFailure failure;
  auto output = platform::record::OutputDirectory::Open(
      directory.path.string(), platform::record::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  ASSERT_EQ(platform::record::WritePng(*output, "frame.png", picture.framebuffer, picture.palette),
            "");

  const tests::IndexedPng back = tests::ReadIndexedPng(path);
  EXPECT_EQ(back.error, "") << "an 8-bit indexed PNG";
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 200);
  ASSERT_EQ(back.paletteEntries, 256);
  EXPECT_TRUE(std::equal(back.indices.begin(), back.indices.end(), picture.framebuffer.begin()));
  EXPECT_EQ(back.indices.size(), picture.framebuffer.size());
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.palette[i * 3 + 0], platform::WidenComponent(picture.palette[i * 3 + 0]));
    EXPECT_EQ(back.palette[i * 3 + 1], platform::WidenComponent(picture.palette[i * 3 + 1]));
    EXPECT_EQ(back.palette[i * 3 + 2], platform::WidenComponent(picture.palette[i * 3 + 2]));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path), fs::directory_iterator()), 1)
      << "no temporary left";
}

TEST(PngWriter, SaysThePixelShapeOrEnlargesToIt) {
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-shape");
  platform::record::DirectoryFailure failure;
  auto output = platform::record::OutputDirectory::Open(
      directory.path.string(), platform::record::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  const std::string vga = (directory / "vga.png").string();
  const std::string enlarged = (directory / "enlarged.png").string();
  ASSERT_EQ(platform::record::WritePng(*output, "vga.png", picture.framebuffer, picture.palette),
            "");
  ASSERT_EQ(platform::record::WritePng(*output, "enlarged.png", picture.framebuffer,
                                       picture.palette, platform::record::PngShape::kEnlarged),
            "");

  // 6 pixels per unit across and 5 down: each pixel 5 wide and 6 tall, no physical size.
  const tests::IndexedPng small = tests::ReadIndexedPng(vga);
  ASSERT_TRUE(small.hasPhys);
  EXPECT_EQ(small.physX, 6u);
  EXPECT_EQ(small.physY, 5u);
  EXPECT_EQ(small.physUnit, PNG_RESOLUTION_UNKNOWN);

  const tests::IndexedPng big = tests::ReadIndexedPng(enlarged);
  ASSERT_EQ(big.width, 1600);
  ASSERT_EQ(big.height, 1200);
  EXPECT_TRUE(big.hasPhys && big.physX == 1 && big.physY == 1) << "square pixels, said";
  EXPECT_EQ(big.error, "") << "an 8-bit indexed PNG";
  ASSERT_EQ(big.paletteEntries, 256);
  EXPECT_EQ(big.palette, small.palette);
  int wrong = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x)
      wrong += big.indices[static_cast<std::size_t>(y * 1600 + x)] !=
               picture.framebuffer[static_cast<std::size_t>((y / 6) * 320 + x / 5)];
  }
  EXPECT_EQ(wrong, 0) << "every VGA pixel is a 5x6 block";
}

// The CRT look's screenshot: a 1600x1200 RGB PNG holding the look's own bytes through the knobs.
TEST(PngWriter, TheCrtLookIsAnRgbPictureOfTheLook) {
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-crt");
  platform::record::DirectoryFailure failure;
  auto output = platform::record::OutputDirectory::Open(
      directory.path.string(), platform::record::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  const platform::picture::PictureControls controls{-20, 30, 40};
  ASSERT_EQ(platform::record::WritePng(*output, "crt.png", picture.framebuffer, picture.palette,
                                       platform::record::PngShape::kCrt, controls),
            "");
  const tests::RgbPng png = tests::ReadRgbPng((directory / "crt.png").string());
  ASSERT_EQ(png.error, "") << "8-bit RGB, no palette";
  ASSERT_EQ(png.width, 1600);
  ASSERT_EQ(png.height, 1200);
  const std::vector<std::uint8_t>& rgb = png.rgb;

  platform::picture::CrtLook look;
  look.Plan(1600, 1200);
  look.SetColours(picture.palette, controls);
  std::vector<std::uint32_t> expected(1600u * 1200u);
  look.Draw(picture.framebuffer, expected.data(), 1600);
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c)
      wrong += rgb[i * 3 + c] != ((expected[i] >> (16 - 8 * c)) & 0xFFu);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PngWriter, WidensSixBitComponentsOverTheFullRange) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {16, 65}, {21, 85}, {42, 170}, {63, 255}};
  for (const auto& [six, eight] : cases)
    EXPECT_EQ(platform::WidenComponent(static_cast<std::uint8_t>(six)), eight) << six;
}

// Links, /dev/full and modes: what these plant is POSIX's.
#if !defined(_WIN32)
TEST(PngWriter, ALinkPlantedAtAnOldTemporaryNameIsNeverWrittenThrough) {
  // Earlier versions wrote NAME.part and renamed it; a link placed there by someone else was
  // followed. Now it is neither opened nor removed, and the picture still arrives.
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-planted");
  fs::create_symlink("/dev/full", directory / "frame-0001.png.part");
  platform::record::DirectoryFailure failure;
  auto output = platform::record::OutputDirectory::Open(
      directory.path.string(), platform::record::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  EXPECT_EQ(
      platform::record::WritePng(*output, "frame-0001.png", picture.framebuffer, picture.palette),
      "");
  EXPECT_EQ(tests::ReadIndexedPng((directory / "frame-0001.png").string()).indices.size(),
            picture.framebuffer.size());
  EXPECT_TRUE(fs::is_symlink(directory / "frame-0001.png.part"));
}

TEST(FrameDirectory, IsCreatedWithItsParentsAndChecked) {
  const TemporaryDirectory directory("capture-dir");
  std::string reason;
  EXPECT_TRUE(platform::record::PngFrames::Open((directory / "a/b").string(), reason)) << reason;
  EXPECT_TRUE(fs::is_directory(directory / "a/b"));
  EXPECT_TRUE(fs::is_empty(directory / "a/b")) << "the write probe is removed";

  std::FILE* file = std::fopen((directory / "plain").c_str(), "w");
  std::fclose(file);
  fs::create_symlink("nowhere", directory / "dangling");
  fs::create_symlink("loop", directory / "loop");
  struct Case {
    const char* path;
    std::string reason;
  };
  const Case cases[] = {
      {"plain/sub", "cannot create frame directory '" + (directory / "plain/sub").string() +
                        "': Not a directory"},
      {"plain",
       "cannot use '" + (directory / "plain").string() + "' as frame directory: Not a directory"},
      {"dangling", "cannot use '" + (directory / "dangling").string() +
                       "' as frame directory: No such file or directory"},
      {"loop", "cannot use '" + (directory / "loop").string() +
                   "' as frame directory: Too many levels of symbolic links"},
      {"dangling/sub", "cannot create frame directory '" + (directory / "dangling/sub").string() +
                           "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(platform::record::PngFrames::Open((directory / c.path).string(), reason));
    EXPECT_EQ(reason, c.reason);
  }
  if (::geteuid() != 0) {  // root writes everywhere
    fs::create_directories(directory / "locked");
    ::chmod((directory / "locked").c_str(), 0555);
    EXPECT_FALSE(platform::record::PngFrames::Open((directory / "locked").string(), reason));
    EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
  }
}
#endif

TEST(ChecksumLog, OneLinePerPictureNamedLikeItsFile) {
  Picture picture;
  EXPECT_EQ(platform::record::PngFrames::FileName(0), "title.png");
  EXPECT_EQ(platform::record::PngFrames::FileName(1), "frame-0001.png");
  EXPECT_EQ(platform::record::PngFrames::FileName(264), "frame-0264.png");
  EXPECT_EQ(platform::record::PngFrames::FileName(9999), "frame-9999.png");
  EXPECT_EQ(platform::record::PngFrames::FileName(10'000), "frame-10000.png");
  EXPECT_EQ(platform::record::PngFrames::FileName(INT64_MAX), "frame-9223372036854775807.png");
  EXPECT_EQ(platform::record::PngFrames::FileName(-3), "frame--003.png");
  EXPECT_EQ(platform::record::ChecksumLine(10'000, picture.framebuffer, picture.palette),
            "frame-10000 7dc291ab f5a0f415");
  // CRC-32 of 64,000 zero bytes and of 768 zero bytes.
  EXPECT_EQ(platform::record::ChecksumLine(0, picture.framebuffer, picture.palette),
            "title 7dc291ab f5a0f415");
  picture.framebuffer[123] = 1;
  EXPECT_NE(platform::record::ChecksumLine(7, picture.framebuffer, picture.palette),
            "frame-0007 7dc291ab f5a0f415");
}

// Every line of the log is its picture's own: across pictures that differ from the one before
// by a byte, across the writes of a few lines each, with the palette changing now and then
// (its CRC is taken again only then) and changing back, with a picture as it was, and for a
// frame number past four digits.
TEST(ChecksumLog, EveryLineIsThePicturesOwn) {
  const TemporaryDirectory directory("capture-log");
  const std::string path = (directory / "frames.crc").string();
  std::string reason;
  auto log = platform::record::ChecksumLog::Open(path, reason);
  ASSERT_TRUE(log) << reason;
  Picture picture = TestPicture();
  std::string expected;
  const auto take = [&](std::int64_t frame) {
    log->Take(frame, picture.framebuffer, picture.palette, 0);
    expected += platform::record::ChecksumLine(frame, picture.framebuffer, picture.palette) + "\n";
  };
  take(0);
  const std::size_t pictures = 2 * platform::record::ChecksumLog::kLinesPerWrite + 3;
  for (std::size_t frame = 1; frame < pictures; ++frame) {
    picture.framebuffer[frame * 997 % picture.framebuffer.size()] ^= 0x5A;
    if (frame % 7 == 0) picture.palette[frame] ^= 1;
    if (frame % 7 == 1 && frame > 1) picture.palette[frame - 1] ^= 1;  // back as it was
    take(static_cast<std::int64_t>(frame));
  }
  take(12'345);  // nothing changed since the picture before
  log->Finish();
  log->Publish();
  EXPECT_EQ(testing_support::ReadContents(path), expected);
}

// The log's CRC (ISA-L's where the build has it) and the portable one against zlib's:
// the check value, every length up to a few of ISA-L's folding blocks at each alignment in a
// word (its head, tail and block paths; the table's byte order and the final inversion), and
// whole pictures.
TEST(ChecksumLog, BothCrcsAreZlibsCrc) {
  const auto zlib = [](std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
  };
  const std::string check = "123456789";
  const auto checkBytes =
      std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
  EXPECT_EQ(platform::record::PortableCrc32(checkBytes), 0xCBF43926u);
  EXPECT_EQ(platform::record::Crc32(checkBytes), 0xCBF43926u);
  EXPECT_EQ(platform::record::PortableCrc32({}), 0u);
  EXPECT_EQ(platform::record::Crc32({}), 0u);
  const Picture picture = TestPicture();
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; length <= 300; ++length) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
      const auto bytes =
          std::span<const std::uint8_t>(picture.framebuffer).subspan(1000 + offset, length);
      ASSERT_EQ(platform::record::Crc32(bytes), zlib(bytes));
      ASSERT_EQ(platform::record::PortableCrc32(bytes), zlib(bytes));
    }
  }
  for (const std::span<const std::uint8_t> whole :
       {std::span<const std::uint8_t>(picture.framebuffer),
        std::span<const std::uint8_t>(picture.palette)}) {
    EXPECT_EQ(platform::record::Crc32(whole), zlib(whole));
    EXPECT_EQ(platform::record::PortableCrc32(whole), zlib(whole));
  }
}

}  // namespace
