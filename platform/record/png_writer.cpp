// libpng writing into a pending file of an output directory; errors from libpng come back
// through longjmp and are turned into a reason string. Nothing half-written is left under the
// final name, and nothing at all when the write fails. The CRT look's screenshots are RGB.
#include "platform/record/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/picture/crt_look.h"

namespace platform::record {
namespace {

// libpng hands over each chunk in pieces (length, type, data, CRC): they are gathered here and
// go to the file in a few large writes, one for a whole picture of the intro.
struct BufferedFile {
  explicit BufferedFile(PendingFile& pending) : file(pending) {}
  bool Flush() {
    const bool written = file.Write(std::span<const std::uint8_t>(bytes, used));
    used = 0;
    return written;
  }
  PendingFile& file;
  std::size_t used = 0;
  std::uint8_t bytes[32 * 1024];
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<BufferedFile*>(png_get_io_ptr(png));
  while (length > 0) {
    if (out->used == sizeof out->bytes && !out->Flush()) png_error(png, "write failed");
    const std::size_t part = std::min(length, sizeof out->bytes - out->used);
    std::memcpy(out->bytes + out->used, data, part);
    out->used += part;
    data += part;
    length -= part;
  }
}

void FlushData(png_structp) {}  // Encode writes what is left at the end

// The reason comes from the file, so libpng's own message is not printed; back to Encode.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The CRT look's picture as RGB rows: made whole first (7.7 MB, once per screenshot).
int EncodeCrt(PendingFile& file, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
              const picture::PictureControls& controls) {
  const int width = PngWidth(PngShape::kCrt);
  const int height = PngHeight(PngShape::kCrt);
  const auto look = std::make_unique<picture::CrtLook>();
  look->Plan(width, height);
  look->SetColours(palette, controls);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  look->Draw(framebuffer, pixels.data(), width);
  std::vector<png_byte> rgbRow(static_cast<std::size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  BufferedFile out(file);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return file.Error() ? file.Error() : -1;
  }
  png_set_write_fn(png, &out, WriteData, FlushData);
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      rgbRow[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(row[x] >> 16);
      rgbRow[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(row[x] >> 8);
      rgbRow[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(row[x]);
    }
    png_write_row(png, rgbRow.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (!out.Flush()) return file.Error();
  return 0;
}

// Returns 0 or an errno-style code; -1 for a libpng failure without one.
int Encode(PendingFile& file, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
           PngShape shape, const picture::PictureControls& controls) {
  if (shape == PngShape::kCrt) return EncodeCrt(file, framebuffer, palette, controls);
  constexpr int kBlockWidth = 5;
  constexpr int kBlockHeight = 6;
  const bool enlarged = shape == PngShape::kEnlarged;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  png_color colours[256];
  png_byte wideRow[runtime::kScreenWidth * kBlockWidth];
  BufferedFile out(file);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return file.Error() ? file.Error() : -1;
  }
  png_set_write_fn(png, &out, WriteData, FlushData);
  // zlib's level 3: quicker matching than its default level, for somewhat larger files
  // (README's benchmark section has the figures).
  png_set_compression_level(png, 3);
  const int width = runtime::kScreenWidth * (enlarged ? kBlockWidth : 1);
  const int height = runtime::kScreenHeight * (enlarged ? kBlockHeight : 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Pixels per unit, so 6 across and 5 down make a pixel 5 wide and 6 tall; the enlarged
  // picture's pixels are square.
  if (enlarged)
    png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN);
  else
    png_set_pHYs(png, info, kBlockHeight, kBlockWidth, PNG_RESOLUTION_UNKNOWN);
  for (int i = 0; i < 256; ++i) {
    colours[i].red = WidenComponent(palette[i * 3 + 0]);
    colours[i].green = WidenComponent(palette[i * 3 + 1]);
    colours[i].blue = WidenComponent(palette[i * 3 + 2]);
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    const std::uint8_t* row = framebuffer.data() + y * runtime::kScreenWidth;
    if (!enlarged) {
      png_write_row(png, row);
      continue;
    }
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      for (int i = 0; i < kBlockWidth; ++i) wideRow[x * kBlockWidth + i] = row[x];
    }
    for (int i = 0; i < kBlockHeight; ++i) png_write_row(png, wideRow);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (!out.Flush()) return file.Error();
  return 0;
}

std::string Reason(int code) { return code > 0 ? std::strerror(code) : "the PNG encoder failed"; }

}  // namespace

int PngWidth(PngShape shape) {
  return shape == PngShape::kVgaPixels ? runtime::kScreenWidth : 1600;
}

int PngHeight(PngShape shape) {
  return shape == PngShape::kVgaPixels ? runtime::kScreenHeight : 1200;
}

std::string EncodePng(PendingFile& file, runtime::FramebufferView framebuffer,
                      runtime::PaletteView palette, PngShape shape,
                      const picture::PictureControls& controls) {
  const int code = Encode(file, framebuffer, palette, shape, controls);
  return code == 0 ? std::string() : Reason(code);
}

std::string WritePng(OutputDirectory& directory, std::string_view name,
                     runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                     PngShape shape, const picture::PictureControls& controls) {
  int code = 0;
  std::optional<PendingFile> file = directory.Create(name, code);
  if (!file) return Reason(code);
  code = Encode(*file, framebuffer, palette, shape, controls);
  if (code == 0 && !file->Commit(Durability::kUnsynced)) code = file->Error();
  return code == 0 ? std::string() : Reason(code);
}

}  // namespace platform::record
