// The web display's C++ half: the conversion to RGBA, the key queue, and the waits, which
// suspend the program (Asyncify) until the page's script resolves them.
#include "platform/web/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "platform/dac_colour.h"
#include "platform/record/checksum_line.h"
#include "platform/web/web_keymap.h"

namespace platform::web {
namespace {

// A run that never waits gives the browser a turn after this long.
constexpr std::int64_t kTurnMicroseconds = 12'000;
// The CRT picture goes to the page this many rows at a time (2.7 MB at 3840 across), so the
// module's memory holds no whole picture of 4K.
constexpr int kBandRows = 180;

// clang-format off
EM_JS(void, PagePresent, (const std::uint32_t* rgba), { Module.introPage.present(rgba); });
EM_JS(void, PageSetNearest, (int nearest), { Module.introPage.nearest = nearest !== 0; });
// The canvas's box in device pixels, into size[0] and size[1].
EM_JS(void, PageCanvasPixels, (int* size), {
  const pixels = Module.introPage.canvasPixels();
  HEAP32[size >> 2] = pixels[0];
  HEAP32[(size >> 2) + 1] = pixels[1];
});
EM_JS(void, PagePresentRows, (const std::uint32_t* rgba, int width, int height, int top, int rows), {
  Module.introPage.presentRows(rgba, width, height, top, rows);
});
EM_JS(void, PageClear, (), { Module.introPage.clear(); });
EM_JS(void, PageSetRunning, (int running), { Module.introPage.setRunning(running != 0); });
EM_JS(double, PageNowMicroseconds, (), { return Module.introPage.nowMicroseconds(); });
// The next key event's KeyboardEvent.code into `code`; 1 for a press, 0 for a release, -1 when
// none waits.
EM_JS(int, PageNextKey, (char* code, int size), {
  const key = Module.introPage.nextKey();
  if (key === undefined) return -1;
  stringToUTF8(key[0], code, size);
  return key[1] ? 1 : 0;
});
EM_JS(void, PageStatus, (const char* text, int size, double frame, double last, int playing,
                         const char* line), {
  Module.introPage.status(UTF8ToString(text, size), frame, last, playing != 0, UTF8ToString(line));
});
// clang-format on
EM_ASYNC_JS(void, PageWaitFrame, (), { await Module.introPage.waitFrame(); });
EM_ASYNC_JS(void, PageYield, (), { await Module.introPage.yieldNow(); });

}  // namespace

WebDisplay::WebDisplay(const WebLook& pageLook) : look(pageLook) {
  PageClear();
  PageSetNearest(look.filter == WebLook::Filter::kNearest ? 1 : 0);
  if (look.filter == WebLook::Filter::kCrt)
    crt = std::make_unique<picture::CrtLook>(picture::PixelFormat::kAbgr);
}

WebDisplay::~WebDisplay() = default;

bool WebDisplay::FlushCrt() {
  int size[2] = {0, 0};
  PageCanvasPixels(size);
  if (crt->Plan(size[0], size[1]) == picture::CrtPattern::kNone) return false;
  crt->SetColours(runtime::PaletteView(palette.data(), palette.size()), look.controls);
  const std::size_t bandSize = static_cast<std::size_t>(size[0]) * kBandRows;
  if (band.size() != bandSize) band.assign(bandSize, 0);  // only when the canvas's size changes
  const runtime::FramebufferView framebuffer(picture.data(), picture.size());
  for (int top = 0; top < size[1]; top += kBandRows) {
    const int rows = std::min(kBandRows, size[1] - top);
    crt->DrawRows(framebuffer, top, top + rows, band.data(), size[0]);
    PagePresentRows(band.data(), size[0], size[1], top, rows);
  }
  return true;
}

bool WebDisplay::EnterGraphicsMode(std::string&) {
  pending = false;
  shownAny = false;
  PageClear();
  PageSetRunning(1);
  lastTurn = NowMicroseconds();
  return true;
}

void WebDisplay::RestoreStartMode() {
  Flush();
  PageSetRunning(0);
}

void WebDisplay::Present(const runtime::Progress&, runtime::FramebufferView framebuffer,
                         runtime::PaletteView colours) {
  TakePageKeys();
  const bool same = shownAny &&
                    std::equal(framebuffer.begin(), framebuffer.end(), picture.begin()) &&
                    std::equal(colours.begin(), colours.end(), palette.begin());
  if (!same) {
    std::copy(framebuffer.begin(), framebuffer.end(), picture.begin());
    std::copy(colours.begin(), colours.end(), palette.begin());
    pending = true;
    shownAny = true;
  }
  if (NowMicroseconds() - lastTurn >= kTurnMicroseconds) {
    Flush();
    PageYield();
    lastTurn = NowMicroseconds();
  }
}

void WebDisplay::Flush() {
  if (!pending) return;
  pending = false;
  if (crt && FlushCrt()) return;
  // Canvas pixels are R, G, B, A bytes: little-endian words with red lowest.
  std::array<std::uint32_t, 256> colour;
  for (std::size_t entry = 0; entry < colour.size(); ++entry) {
    const std::uint8_t* rgb = &palette[entry * 3];
    const picture::Rgb adjusted = picture::Adjust(
        {WidenComponent(rgb[0]), WidenComponent(rgb[1]), WidenComponent(rgb[2])}, look.controls);
    colour[entry] = 0xFF000000u | std::uint32_t{adjusted[2]} << 16 |
                    std::uint32_t{adjusted[1]} << 8 | adjusted[0];
  }
  for (std::size_t i = 0; i < picture.size(); ++i) rgba[i] = colour[picture[i]];
  PagePresent(rgba.data());
}

void WebDisplay::ShowStatus(std::string_view text, std::int64_t frame, std::int64_t lastFrame,
                            bool playing) {
  Flush();  // the picture first: the page's status, slider and address follow it
  record::ChecksumLineText line;
  record::FormatChecksumLine(frame, runtime::FramebufferView(picture),
                             runtime::PaletteView(palette), line);
  PageStatus(text.data(), static_cast<int>(text.size()), static_cast<double>(frame),
             static_cast<double>(lastFrame), playing ? 1 : 0, line.data());
}

void WebDisplay::TakePageKeys() {
  char code[32];
  for (int pressed; (pressed = PageNextKey(code, sizeof code)) >= 0;) {
    const ScanBytes scan = ScanCodesForKeyCode(code, pressed == 1);
    keys.PushKey(scan.bytes.data(), static_cast<std::size_t>(scan.count));
  }
}

std::optional<std::uint8_t> WebDisplay::NextScanCode() {
  TakePageKeys();
  return keys.Pop();
}

std::int64_t WebDisplay::NowMicroseconds() {
  return static_cast<std::int64_t>(PageNowMicroseconds());
}

void WebDisplay::SleepUntil(std::int64_t microseconds) {
  Flush();
  for (;;) {
    TakePageKeys();
    if (!keys.Empty() || NowMicroseconds() >= microseconds) break;
    PageWaitFrame();
  }
  lastTurn = NowMicroseconds();
}

}  // namespace platform::web
