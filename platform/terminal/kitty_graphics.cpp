// Kitty graphics commands: ESC _ G keys ; base64 payload ESC \, the payload cut into chunks of
// at most 4096 characters with m=1 on all but the last. a=t transmits an image, a=p places it
// at the cursor (C=1: the cursor stays), a=d,d=I deletes an image with its placements and data.
#include "platform/terminal/kitty_graphics.h"

namespace platform::terminal {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 4096 characters of base64 carry 3072 bytes.
constexpr std::size_t kChunkBytes = 3072;
// Both images and their placements, data and all.
constexpr std::string_view kDelete = "\x1B_Ga=d,d=I,i=1,q=2\x1B\\\x1B_Ga=d,d=I,i=2,q=2\x1B\\";

void AppendBase64(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 |
                            static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < count) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < count) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < count ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace

std::string_view KittyGraphics::DeleteBytes() const { return kDelete; }

void KittyGraphics::Reserve() {
  const std::size_t bytes = static_cast<std::size_t>(layout.width) * layout.height * 3;
  pixels.reserve(bytes);
  out.reserve(bytes / 3 * 4 + (bytes / kChunkBytes + 1) * 48 + 512);
}

void KittyGraphics::Command(std::string_view keys) {
  const std::size_t count = pixels.size();
  for (std::size_t at = 0; at < count || at == 0; at += kChunkBytes) {
    const std::size_t size = std::min(kChunkBytes, count - at);
    const bool more = at + size < count;
    out += "\x1B_G";
    if (at == 0) {
      out += keys;
      out += ',';
    }
    out += more ? "m=1,q=2;" : "m=0,q=2;";
    AppendBase64(out, pixels.data() + at, size);
    out += "\x1B\\";
    if (count == 0) break;
  }
}

void KittyGraphics::Encode(runtime::FramebufferView framebuffer,
                           const std::array<std::uint32_t, 256>& rgb, int left, int top, int right,
                           int bottom, bool whole) {
  pixels.clear();
  for (int y = top; y < bottom; ++y) {
    const std::size_t row =
        static_cast<std::size_t>(sourceRow[static_cast<std::size_t>(y)]) * runtime::kScreenWidth;
    for (int x = left; x < right; ++x) {
      const std::uint32_t colour =
          rgb[framebuffer[row +
                          static_cast<std::size_t>(sourceColumn[static_cast<std::size_t>(x)])]];
      pixels.push_back(static_cast<std::uint8_t>(colour >> 16));
      pixels.push_back(static_cast<std::uint8_t>(colour >> 8));
      pixels.push_back(static_cast<std::uint8_t>(colour));
    }
  }
  // The first picture: black around it and any old images gone.
  if (whole) {
    out += "\x1B[0m\x1B[48;5;16m\x1B[2J\x1B[0m";
    out += kDelete;
    shownId = 0;
  }
  const int id = shownId == 1 ? 2 : 1;
  std::array<char, 96> keys{};
  int length = std::snprintf(keys.data(), keys.size(), "a=t,f=24,s=%d,v=%d,i=%d", right - left,
                             bottom - top, id);
  Command(std::string_view(keys.data(), static_cast<std::size_t>(length)));
  // Shown at the picture's cell, then the other image deleted.
  MoveTo(layout.top, layout.left);
  length = std::snprintf(keys.data(), keys.size(), "\x1B_Ga=p,i=%d,p=1,C=1,q=2\x1B\\", id);
  out.append(keys.data(), static_cast<std::size_t>(length));
  if (shownId != 0) {
    length = std::snprintf(keys.data(), keys.size(), "\x1B_Ga=d,d=I,i=%d,q=2\x1B\\", shownId);
    out.append(keys.data(), static_cast<std::size_t>(length));
  }
  shownId = id;
}

}  // namespace platform::terminal
