// libpng on a stdio file; errors from libpng come back through longjmp and are turned into a
// reason string. Nothing half-written is left under the final name.
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

struct WriteContext {
  std::FILE* file = nullptr;
  int error = 0;
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, context->file) != length) {
    context->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

void FlushData(png_structp png) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  if (std::fflush(context->file) != 0) {
    context->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

// Returns 0 or an errno-style code; -1 for a libpng failure without one.
int Encode(std::FILE* file, runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  WriteContext context{file, 0};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  png_color colours[256];
  png_bytep rows[runtime::kScreenHeight];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return context.error ? context.error : -1;
  }
  png_set_write_fn(png, &context, WriteData, FlushData);
  png_set_IHDR(png, info, runtime::kScreenWidth, runtime::kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  for (int i = 0; i < 256; ++i) {
    colours[i].red = WidenComponent(palette[i * 3 + 0]);
    colours[i].green = WidenComponent(palette[i * 3 + 1]);
    colours[i].blue = WidenComponent(palette[i * 3 + 2]);
  }
  png_set_PLTE(png, info, colours, 256);
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    rows[y] = const_cast<png_bytep>(framebuffer.data() + y * runtime::kScreenWidth);
  }
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

std::string Reason(int code) { return code > 0 ? std::strerror(code) : "the PNG encoder failed"; }

}  // namespace

std::string WritePng(const std::string& path, runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return Reason(errno);
  int code = Encode(file, framebuffer, palette);
  if (std::fclose(file) != 0 && code == 0) code = errno ? errno : EIO;
  if (code == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    std::remove(temporary.c_str());
    return Reason(code);
  }
  return {};
}

}  // namespace platform
