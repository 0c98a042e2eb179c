// The terminal display's frame: signals first (stop for Ctrl+Z, a new size), then the picture
// scaled into the cells, diffed against what the terminal shows and handed over without
// waiting. Between frames the wait serves both the keys and the rest of a frame's bytes.
#include "platform/terminal/terminal_display.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/terminal/key_scan_codes.h"
#include "platform/terminal/kitty_graphics.h"
#include "platform/terminal/sixel_encoder.h"
#include "platform/terminal/terminal_console.h"

namespace platform::terminal {
namespace {

// A frame always carries at least this much, so a very high frame rate still makes progress.
constexpr std::size_t kMinimumBudget = 512;
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;

}  // namespace

ColourDepth DepthFromEnvironment(const char* colorterm) {
  if (colorterm == nullptr) return ColourDepth::kXterm256;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColourDepth::kTrueColour
                                                  : ColourDepth::kXterm256;
}

bool TakesEscapes(const char* term) { return term == nullptr || std::string_view(term) != "dumb"; }

TerminalDisplay::TerminalDisplay(const DisplaySettings& displaySettings)
    : settings(displaySettings), picture(displaySettings.depth), diff(displaySettings.depth) {
  session.Open(failureReason);
  const std::int64_t perFrame = settings.linkBytesPerSecond / std::max(settings.framesPerSecond, 1);
  budget = std::max(static_cast<std::size_t>(std::max<std::int64_t>(perFrame, 0)), kMinimumBudget);
  framePeriod = 1'000'000 / std::max(settings.framesPerSecond, 1);
}

TerminalDisplay::~TerminalDisplay() = default;

Console& TerminalDisplay::ConsoleBeside(Console& process) {
  if (!console) console = std::make_unique<TerminalConsole>(process, *this);
  return *console;
}

bool TerminalDisplay::EnterGraphicsMode(std::string& failure) {
  if (!session.IsOpen()) {
    failure = "cannot use the terminal: " + failureReason;
    return false;
  }
  session.Enter();
  if (!graphicsChosen) ChooseGraphics();
  havePicture = false;
  UpdateLayout(true);
  return true;
}

void TerminalDisplay::RestoreStartMode() { session.Leave(); }

void TerminalDisplay::ChooseGraphics() {
  graphicsChosen = true;
  if (settings.graphics != GraphicsChoice::kBlocks) {
    // Forced kitty or sixel asks as well: for the cell size.
    session.Write(kGraphicsQuery);
    const std::int64_t deadline = NowMicroseconds() + kGraphicsQueryMilliseconds * 1000;
    for (;;) {
      PumpInput();  // answers go to the filter, keys typed meanwhile to the PC
      const std::int64_t now = NowMicroseconds();
      if (answerFilter.Answers().attributes || stopRequested || now >= deadline) break;
      session.Wait(static_cast<int>((deadline - now + 999) / 1000));
    }
  }
  graphics = terminal::ChooseGraphics(settings.graphics, answerFilter.Answers());
  if (graphics == Graphics::kKitty) pixels = std::make_unique<KittyGraphics>();
  if (graphics == Graphics::kSixel) pixels = std::make_unique<SixelEncoder>();
  if (pixels) session.SetLeaveFirst(pixels->DeleteBytes());
}

void TerminalDisplay::UpdatePixelLayout(int columns, int rows, bool forceRedraw) {
  // A cell's size: the terminal's answer, else the window size ioctl's pixels, else the text
  // area it reported, else a guess.
  const GraphicsAnswers& answers = answerFilter.Answers();
  int cellWidth = answers.cellWidth, cellHeight = answers.cellHeight;
  int width = 0, height = 0;
  if (cellWidth <= 0 || cellHeight <= 0) {
    if (!session.PixelSize(width, height)) {
      width = answers.areaWidth;
      height = answers.areaHeight;
    }
    cellWidth = width / columns;
    cellHeight = height / rows;
  }
  if (cellWidth <= 0 || cellHeight <= 0) {
    cellWidth = kGuessedCellWidth;
    cellHeight = kGuessedCellHeight;
  }
  const bool sixel = graphics == Graphics::kSixel;
  const PixelLayout layout =
      FitPixels(columns, rows, cellWidth, cellHeight, sixel ? SixelEncoder::kSpareRows : 0,
                sixel ? SixelEncoder::kMaxScale : KittyGraphics::kMaxScale);
  if (layout != pixels->Layout()) {
    session.DropPending();
    pixels->Resize(layout);
  } else if (forceRedraw) {
    pixels->Forget();
  } else {
    return;
  }
  screenStale = true;
}

void TerminalDisplay::UpdateLayout(bool forceRedraw) {
  int columns = kDefaultColumns, rows = kDefaultRows;
  session.Size(columns, rows);
  if (settings.statusLine && rows > 1) --rows;
  statusStale = settings.statusLine;
  if (pixels) {
    // An image's status line goes on the terminal's last row, which its layout leaves free.
    statusRow = rows + 1;
    statusColumns = columns;
    UpdatePixelLayout(columns, rows, forceRedraw);
    return;
  }
  const PictureLayout wanted = FitHalfBlocks(columns, rows);
  if (wanted != picture.Layout()) {
    session.DropPending();  // its bytes live in the buffers about to be made anew
    try {
      picture.Resize(columns, rows);
      diff.Reset(wanted.columns, wanted.rows);
    } catch (const std::bad_alloc&) {
      // The picture and the diff must agree on the cells: none, until a later size can be had.
      picture.Clear();
      diff.Clear();
      throw;
    }
  } else if (forceRedraw) {
    diff.ForgetScreen();
  } else {
    return;
  }
  screenStale = true;
}

void TerminalDisplay::HandleSignals() {
  if (!session.Entered()) return;
  if (session.TakeSuspendRequest()) {
    session.Suspend();
    UpdateLayout(true);
  }
  if (session.TakeContinued()) {
    session.Refresh();
    UpdateLayout(true);
  }
  if (session.TakeResize()) UpdateLayout(false);
}

void TerminalDisplay::Present(const runtime::Progress&, runtime::FramebufferView framebuffer,
                              runtime::PaletteView palette) {
  HandleSignals();
  PumpInput();
  if (!session.Entered()) return;
  const bool changed =
      !havePicture || std::memcmp(palette.data(), lastPalette.data(), lastPalette.size()) != 0 ||
      std::memcmp(framebuffer.data(), lastFramebuffer.data(), lastFramebuffer.size()) != 0;
  if (changed) {
    std::copy(palette.begin(), palette.end(), lastPalette.begin());
    std::copy(framebuffer.begin(), framebuffer.end(), lastFramebuffer.begin());
    havePicture = true;
    // A picture that replaces one not yet drawn: that one is skipped, never queued.
    screenStale = true;
  }
  Draw();
}

void TerminalDisplay::Draw() {
  // Still sending the last frame: the newest picture waits until the terminal has taken it.
  if (session.Pending() && session.Flush()) return;
  if (pixels) {  // an image: what changed of the newest picture, in one piece
    if (havePicture && screenStale) {
      screenStale = false;
      const std::string_view bytes = pixels->Frame(runtime::FramebufferView(lastFramebuffer),
                                                   runtime::PaletteView(lastPalette));
      lastDraw = NowMicroseconds();
      if (!bytes.empty()) session.Write(bytes);
    }
  } else if (havePicture && (screenStale || !diff.Complete())) {
    if (screenStale) {
      picture.Compose(runtime::FramebufferView(lastFramebuffer), runtime::PaletteView(lastPalette));
      screenStale = false;
    }
    const std::string_view bytes = diff.Encode(picture.Screen(), budget);
    lastDraw = NowMicroseconds();
    if (!bytes.empty()) session.Write(bytes);
  }
  DrawStatus();
}

void TerminalDisplay::ShowStatus(std::string_view text, std::int64_t, std::int64_t, bool) {
  if (!settings.statusLine) return;
  statusSize = std::min(text.size(), statusText.size());
  std::copy_n(text.begin(), statusSize, statusText.begin());
  statusStale = true;
}

void TerminalDisplay::DrawStatus() {
  if (!statusStale || !session.Entered() || session.Pending()) return;
  statusStale = false;
  // The row under the picture, from its first column, in the default colours; the rest of the
  // row is erased. The last column stays empty, so the terminal never scrolls.
  if (!pixels) {
    statusRow = picture.Layout().rows + 1;
    statusColumns = picture.Layout().columns;
  }
  std::size_t used = 0;
  const auto put = [&](std::string_view bytes) {
    const std::size_t room = std::min(bytes.size(), statusBytes.size() - used);
    std::copy_n(bytes.begin(), room, statusBytes.begin() + static_cast<std::ptrdiff_t>(used));
    used += room;
  };
  put("\x1b[");
  used = static_cast<std::size_t>(
      std::to_chars(statusBytes.data() + used, statusBytes.data() + statusBytes.size(), statusRow)
          .ptr -
      statusBytes.data());
  put(";1H\x1b[0m");
  const std::size_t width = statusColumns > 1 ? static_cast<std::size_t>(statusColumns - 1) : 0;
  put(std::string_view(statusText.data(), std::min(statusSize, width)));
  put("\x1b[K");
  session.Write(std::string_view(statusBytes.data(), used));
  diff.ForgetCursor();
}

void TerminalDisplay::PumpInput() {
  if (!session.IsOpen()) return;
  std::array<std::uint8_t, 64> bytes{};
  for (;;) {
    const int got = session.Read(bytes.data(), static_cast<int>(bytes.size()));
    if (got < 0) {
      stopRequested = true;  // the terminal has gone
      break;
    }
    if (got == 0) break;
    const std::int64_t now = NowMicroseconds();
    std::array<std::uint8_t, bytes.size() + AnswerFilter::kMaxHeld> keyBytes{};
    const int kept = answerFilter.Filter(bytes.data(), got, keyBytes.data(), now);
    for (int i = 0; i < kept; ++i) decoder.Feed(keyBytes[static_cast<std::size_t>(i)], now);
  }
  {
    std::array<std::uint8_t, AnswerFilter::kMaxHeld> held{};
    const std::int64_t now = NowMicroseconds();
    const int kept = answerFilter.Expire(now, held.data());
    for (int i = 0; i < kept; ++i) decoder.Feed(held[static_cast<std::size_t>(i)], now);
  }
  decoder.Expire(NowMicroseconds());
  while (const std::optional<KeyPress> press = decoder.Next()) {
    if (press->key == TerminalKey::kStop) {
      stopRequested = true;
      continue;
    }
    const KeyScanCodes codes = ScanCodesOf(*press);
    keys.PushKey(codes.bytes.data(), static_cast<std::size_t>(codes.count));
  }
}

std::optional<std::uint8_t> TerminalDisplay::NextScanCode() {
  if (keys.Empty()) PumpInput();
  return keys.Pop();
}

std::int64_t TerminalDisplay::NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

void TerminalDisplay::SleepUntil(std::int64_t microseconds) {
  for (;;) {
    HandleSignals();
    PumpInput();
    if (!keys.Empty() || CloseRequested()) return;
    const std::int64_t now = NowMicroseconds();
    if (now >= microseconds) return;
    std::int64_t until = microseconds;
    if (const std::optional<std::int64_t> escape = decoder.Deadline())
      until = std::min(until, *escape);
    if (const std::optional<std::int64_t> held = answerFilter.Deadline())
      until = std::min(until, *held);
    // What is left of the picture (a skipped one, or changes beyond the last frame's budget)
    // goes out a frame period after the last bytes, while the program waits.
    if (session.Entered() && ((havePicture && (screenStale || !diff.Complete())) || statusStale) &&
        !session.Pending()) {
      const std::int64_t next = lastDraw + framePeriod;
      if (now >= next) {
        Draw();
        continue;
      }
      until = std::min(until, next);
    }
    // Rounded up to whole milliseconds: waking a little late is harmless, early would spin.
    const int timeout =
        static_cast<int>(std::clamp<std::int64_t>((until - now + 999) / 1000, 0, INT_MAX));
    if (!session.IsOpen()) return;
    session.Wait(timeout);
  }
}

}  // namespace platform::terminal
