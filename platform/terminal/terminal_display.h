// The PC's monitor and keyboard as a text terminal: the picture in half blocks, fitted to the
// terminal and redrawn at its new size after a resize; only changed cells are sent, within a
// byte budget a 1 Mbit/s link carries at the frame rate, and a frame is skipped while the
// terminal is still taking the last one. Terminals that draw images get real pixels instead
// (kitty graphics or sixel, asked once when the picture first goes up). Keys come from the
// terminal's bytes, less the answers to that question.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/scan_code_queue.h"
#include "platform/terminal/cell_diff.h"
#include "platform/terminal/graphics_probe.h"
#include "platform/terminal/half_blocks.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/pixel_picture.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_session.h"
#include "runtime/host.h"

namespace platform::terminal {

class TerminalConsole;

struct DisplaySettings {
  ColourDepth depth = ColourDepth::kTrueColour;
  int framesPerSecond = 70;
  std::int64_t linkBytesPerSecond = 1'000'000 / 8;
  GraphicsChoice graphics = GraphicsChoice::kAuto;
  // Study mode: the terminal's last row is kept for the status line, the picture fits above it.
  bool statusLine = false;
};

// The colour depth COLORTERM asks for: 24-bit for "truecolor" or "24bit", else 256 colours.
ColourDepth DepthFromEnvironment(const char* colorterm);

// Whether TERM allows the xterm escapes the picture is drawn with: any value but "dumb" (a
// terminal that says it moves no cursor and shows no colour), and no value at all.
bool TakesEscapes(const char* term);

class TerminalDisplay : public Display {
 public:
  // Takes the terminal when standard input and output are one (nothing is shown yet).
  explicit TerminalDisplay(const DisplaySettings& settings);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  bool IsOpen() const { return session.IsOpen(); }
  const std::string& FailureReason() const { return failureReason; }

  bool EnterGraphicsMode(std::string& failure) override;
  void RestoreStartMode() override;
  bool InGraphicsMode() const { return session.Entered(); }
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override;
  std::optional<std::uint8_t> NextScanCode() override;
  std::int64_t NowMicroseconds() override;
  void SleepUntil(std::int64_t microseconds) override;
  // Ctrl+C typed (when the terminal sends it as a byte), the input ended, or the terminal has
  // gone: the run ends as when a window is closed.
  bool CloseRequested() override { return stopRequested || session.Failed(); }
  bool KeyboardAttached() override { return session.IsOpen(); }
  bool DrawsOnTheTerminal() const override { return true; }
  // A TerminalConsole over `process`, made at the first call; `process` outlives the display.
  Console& ConsoleBeside(Console& process) override;
  // Shown on the last row (with statusLine), in the terminal's own colours.
  void ShowStatus(std::string_view text, std::int64_t frame, std::int64_t lastFrame,
                  bool playing) override;

 private:
  void HandleSignals();
  // Sends what the terminal does not show yet of the newest picture, within the budget.
  void Draw();
  void UpdateLayout(bool forceRedraw);
  void UpdatePixelLayout(int columns, int rows, bool forceRedraw);
  void PumpInput();
  // Asks the terminal what it draws and waits for the answers (a short while at most).
  void ChooseGraphics();
  // Writes the status line when it changed and the terminal has taken the picture's bytes.
  void DrawStatus();

  DisplaySettings settings;
  TerminalSession session;
  std::string failureReason;
  KeyDecoder decoder;
  TerminalPicture picture;
  CellDiff diff;
  AnswerFilter answerFilter;  // takes the terminal's answers out of its input, the whole run
  bool graphicsChosen = false;
  Graphics graphics = Graphics::kBlocks;
  std::unique_ptr<PixelProtocol> pixels;  // for kitty or sixel; null for half blocks
  std::array<std::uint8_t, runtime::kFramebufferBytes> lastFramebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> lastPalette{};
  bool havePicture = false;  // lastFramebuffer and lastPalette hold the newest picture
  bool screenStale = true;   // the cells need composing from it
  std::size_t budget = 0;
  std::int64_t framePeriod = 0;  // microseconds
  std::int64_t lastDraw = 0;
  bool stopRequested = false;
  std::array<char, 160> statusText{};
  std::size_t statusSize = 0;
  bool statusStale = false;
  int statusRow = 1, statusColumns = 0;  // where the status line goes
  std::array<char, 200> statusBytes{};   // the line being written, with its cursor move

  ScanCodeQueue keys;  // scan codes decoded from the terminal's input, waiting for the PC
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Last, so that it is gone, writing what it still holds, before the rest of the display.
  std::unique_ptr<TerminalConsole> console;
};

}  // namespace platform::terminal
