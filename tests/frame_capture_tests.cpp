// Frame capture: the PNG files read back as indexed 320x200 pictures with the widened palette,
// the checksum lines, and the frame directory checks.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/frame_capture.h"
#include "platform/png_writer.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryDirectory;

struct Picture {
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
};

Picture TestPicture() {
  Picture picture;
  for (std::size_t i = 0; i < picture.framebuffer.size(); ++i) picture.framebuffer[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  for (std::size_t i = 0; i < picture.palette.size(); ++i) picture.palette[i] = static_cast<std::uint8_t>(i % 64);
  return picture;
}

struct ReadBack {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, paletteEntries = 0;
  bool hasPhys = false;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = -1;
  std::vector<png_color> colours;
  std::vector<std::uint8_t> pixels;
};

ReadBack ReadPngFile(std::FILE* file) {
  ReadBack result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return ReadBack{};
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_get_IHDR(png, info, &result.width, &result.height, &result.bitDepth, &result.colourType, nullptr, nullptr, nullptr);
  result.hasPhys = png_get_pHYs(png, info, &result.physX, &result.physY, &result.physUnit) != 0;
  png_colorp colours = nullptr;
  png_get_PLTE(png, info, &colours, &result.paletteEntries);
  result.colours.assign(colours, colours + result.paletteEntries);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < result.height; ++y) result.pixels.insert(result.pixels.end(), rows[y], rows[y] + result.width);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

ReadBack ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return ReadBack{};
  ReadBack result = ReadPngFile(file);
  std::fclose(file);
  return result;
}

TEST(PngWriter, WritesAnIndexedPictureWithTheWidenedPalette) {
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-png");
  const std::string path = (directory / "frame.png").string();
  platform::DirectoryFailure failure;
  auto output = platform::OutputDirectory::Open(directory.path.string(), platform::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  ASSERT_EQ(platform::WritePng(*output, "frame.png", picture.framebuffer, picture.palette), "");

  const ReadBack back = ReadPng(path);
  EXPECT_EQ(back.width, 320u);
  EXPECT_EQ(back.height, 200u);
  EXPECT_EQ(back.bitDepth, 8);
  EXPECT_EQ(back.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(back.paletteEntries, 256);
  EXPECT_TRUE(std::equal(back.pixels.begin(), back.pixels.end(), picture.framebuffer.begin()));
  EXPECT_EQ(back.pixels.size(), picture.framebuffer.size());
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.colours[i].red, platform::WidenComponent(picture.palette[i * 3 + 0]));
    EXPECT_EQ(back.colours[i].green, platform::WidenComponent(picture.palette[i * 3 + 1]));
    EXPECT_EQ(back.colours[i].blue, platform::WidenComponent(picture.palette[i * 3 + 2]));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(PngWriter, SaysThePixelShapeOrEnlargesToIt) {
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-shape");
  platform::DirectoryFailure failure;
  auto output = platform::OutputDirectory::Open(directory.path.string(), platform::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  const std::string vga = (directory / "vga.png").string();
  const std::string enlarged = (directory / "enlarged.png").string();
  ASSERT_EQ(platform::WritePng(*output, "vga.png", picture.framebuffer, picture.palette), "");
  ASSERT_EQ(platform::WritePng(*output, "enlarged.png", picture.framebuffer, picture.palette, platform::PngShape::kEnlarged), "");

  // 6 pixels per unit across and 5 down: each pixel 5 wide and 6 tall, no physical size.
  const ReadBack small = ReadPng(vga);
  ASSERT_TRUE(small.hasPhys);
  EXPECT_EQ(small.physX, 6u);
  EXPECT_EQ(small.physY, 5u);
  EXPECT_EQ(small.physUnit, PNG_RESOLUTION_UNKNOWN);

  const ReadBack big = ReadPng(enlarged);
  ASSERT_EQ(big.width, 1600u);
  ASSERT_EQ(big.height, 1200u);
  EXPECT_FALSE(big.hasPhys) << "square pixels need no pHYs";
  EXPECT_EQ(big.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(big.paletteEntries, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(big.colours[i].green, small.colours[i].green) << i;
  int wrong = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) wrong += big.pixels[y * 1600 + x] != picture.framebuffer[(y / 6) * 320 + x / 5];
  }
  EXPECT_EQ(wrong, 0) << "every VGA pixel is a 5x6 block";
}

TEST(PngWriter, WidensSixBitComponentsOverTheFullRange) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {16, 65}, {21, 85}, {42, 170}, {63, 255}};
  for (const auto& [six, eight] : cases) EXPECT_EQ(platform::WidenComponent(static_cast<std::uint8_t>(six)), eight) << six;
}

TEST(PngWriter, ALinkPlantedAtAnOldTemporaryNameIsNeverWrittenThrough) {
  // Earlier versions wrote NAME.part and renamed it; a link placed there by someone else was
  // followed. Now it is neither opened nor removed, and the picture still arrives.
  const Picture picture = TestPicture();
  const TemporaryDirectory directory("capture-planted");
  fs::create_symlink("/dev/full", directory / "frame-0001.png.part");
  platform::DirectoryFailure failure;
  auto output = platform::OutputDirectory::Open(directory.path.string(), platform::OutputDirectory::Creation::kMustExist, failure);
  ASSERT_TRUE(output);
  EXPECT_EQ(platform::WritePng(*output, "frame-0001.png", picture.framebuffer, picture.palette), "");
  EXPECT_EQ(ReadPng((directory / "frame-0001.png").string()).pixels.size(), picture.framebuffer.size());
  EXPECT_TRUE(fs::is_symlink(directory / "frame-0001.png.part"));
}

TEST(FrameDirectory, IsCreatedWithItsParentsAndChecked) {
  const TemporaryDirectory directory("capture-dir");
  std::string reason;
  EXPECT_TRUE(platform::PngFrames::Open((directory / "a/b").string(), reason)) << reason;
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
      {"plain/sub", "cannot create frame directory '" + (directory / "plain/sub").string() + "': Not a directory"},
      {"plain", "cannot use '" + (directory / "plain").string() + "' as frame directory: Not a directory"},
      {"dangling", "cannot use '" + (directory / "dangling").string() + "' as frame directory: No such file or directory"},
      {"loop", "cannot use '" + (directory / "loop").string() + "' as frame directory: Too many levels of symbolic links"},
      {"dangling/sub", "cannot create frame directory '" + (directory / "dangling/sub").string() + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(platform::PngFrames::Open((directory / c.path).string(), reason));
    EXPECT_EQ(reason, c.reason);
  }
  if (::geteuid() != 0) {  // root writes everywhere
    fs::create_directories(directory / "locked");
    ::chmod((directory / "locked").c_str(), 0555);
    EXPECT_FALSE(platform::PngFrames::Open((directory / "locked").string(), reason));
    EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
  }
}

TEST(ChecksumLog, OneLinePerPictureNamedLikeItsFile) {
  Picture picture;
  EXPECT_EQ(platform::PngFrames::FileName(0), "title.png");
  EXPECT_EQ(platform::PngFrames::FileName(1), "frame-0001.png");
  EXPECT_EQ(platform::PngFrames::FileName(264), "frame-0264.png");
  // CRC-32 of 64,000 zero bytes and of 768 zero bytes.
  EXPECT_EQ(platform::ChecksumLine(0, picture.framebuffer, picture.palette), "title 7dc291ab f5a0f415");
  picture.framebuffer[123] = 1;
  EXPECT_NE(platform::ChecksumLine(7, picture.framebuffer, picture.palette), "frame-0007 7dc291ab f5a0f415");
}

// The web build's table CRC against zlib's: the check value, every length up to a few words
// (the table's byte order and the final inversion), and whole pictures.
TEST(ChecksumLog, TableCrcIsZlibsCrc) {
  const std::string check = "123456789";
  const auto checkBytes = std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
  EXPECT_EQ(platform::TableCrc32(checkBytes), 0xCBF43926u);
  EXPECT_EQ(platform::TableCrc32({}), 0u);
  const Picture picture = TestPicture();
  for (std::size_t length = 0; length <= 17; ++length) {
    SCOPED_TRACE(length);
    const auto bytes = std::span<const std::uint8_t>(picture.framebuffer).subspan(1000, length);
    EXPECT_EQ(platform::TableCrc32(bytes), platform::Crc32(bytes));
  }
  EXPECT_EQ(platform::TableCrc32(picture.framebuffer), platform::Crc32(picture.framebuffer));
  EXPECT_EQ(platform::TableCrc32(picture.palette), platform::Crc32(picture.palette));
}

}  // namespace
