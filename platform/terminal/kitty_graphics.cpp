// Kitty graphics commands: ESC _ G keys ; base64 payload ESC \, the payload cut into chunks of
// at most 4096 characters with m=1 on all but the last. a=T transmits and displays the image
// at the cursor (C=1: the cursor stays); a=f with r=1 writes a rectangle of the image's frame
// (X=1: the pixels replace those there), and a=a,c=1 shows that frame again.
#include "platform/terminal/kitty_graphics.h"

namespace platform::terminal {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 4096 characters of base64 carry 3072 bytes.
constexpr std::size_t kChunkBytes = 3072;
constexpr std::string_view kDelete = "\x1B_Ga=d,d=I,i=1,q=2\x1B\\";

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
  // The rectangles of a frame never overlap, so their pixels are at most the picture's; each
  // rectangle adds a command's keys, each chunk its own.
  const std::size_t rectangles = ChangedRects{}.rects.size();
  out.reserve(bytes / 3 * 4 + (bytes / kChunkBytes + rectangles) * 48 + rectangles * 96 + 256);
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
  std::array<char, 96> keys{};
  int length = 0;
  if (whole) {
    // Black around the picture, the old image gone, the new one placed at the cursor.
    out += "\x1B[0m\x1B[48;5;16m\x1B[2J\x1B[0m";
    out += kDelete;
    MoveTo(layout.top, layout.left);
    length = std::snprintf(keys.data(), keys.size(), "a=T,f=24,s=%d,v=%d,i=1,p=1,C=1", layout.width,
                           layout.height);
  } else {
    length = std::snprintf(keys.data(), keys.size(), "a=f,r=1,i=1,f=24,X=1,x=%d,y=%d,s=%d,v=%d",
                           left, top, right - left, bottom - top);
  }
  Command(std::string_view(keys.data(), static_cast<std::size_t>(length)));
}

void KittyGraphics::EndFrame(bool whole) {
  // Makes the edited frame the one shown again, which has kitty redraw it at once.
  if (!whole && !out.empty()) out += "\x1B_Ga=a,c=1,i=1,q=2\x1B\\";
}

}  // namespace platform::terminal
