// The command line of the intro.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/key_script.h"

namespace app {

enum class Video { kDefault, kWindow, kTerminal, kNone };
// The terminal's colours: from COLORTERM, 24-bit, or the 256-colour palette.
enum class Colours { kAuto, kTrueColour, k256 };
// How the terminal draws the picture: as it answers, or forced.
enum class TerminalGraphics { kAuto, kKitty, kSixel, kBlocks };

// The frames of the scene when no key ends it.
inline constexpr int kSceneFrames = 264;

// The format of --record, from the file name's extension.
enum class RecordFormat { kNone, kGif, kMp4, kMkv };

// --screenshot=WHEN:FILE.png: the picture of frame `frame` (0 for the title card) as `path`.
struct Screenshot {
  std::int64_t frame = 0;
  std::string path;
};

struct Options {
  Video video = Video::kDefault;
  Colours colours = Colours::kAuto;                             // --colors=24bit|256
  TerminalGraphics terminalGraphics = TerminalGraphics::kAuto;  // --terminal-graphics=KIND
  std::string framesDirectory;                                  // --frames=DIR, empty for none
  std::string checksumLog;                                      // --checksums=FILE, empty for none
  int framesPerSecond = 70;                                     // --fps=N
  bool paced = true;                                            // --unpaced clears it
  std::vector<platform::ScriptedKey> presses;  // --press=KEY@WHEN, in the order given
  std::string recordFile;                      // --record=FILE, empty for none
  RecordFormat recordFormat = RecordFormat::kNone;
  std::vector<Screenshot> screenshots;  // --screenshot=WHEN:FILE.png, in the order given
  bool screenshotAspect = false;        // --screenshot-aspect: 1600x1200 square pixels
  bool consoleIsTerminal = false;       // --console=terminal
  // The window: --fullscreen, --scale=N (0: fit the display), --aspect=off, --filter=nearest,
  // and --capture-dir=DIR for the files of Ctrl+F5 and Ctrl+F7 (empty: the current directory).
  bool fullscreen = false;
  int scale = 0;
  bool verbose = false;  // --verbose: the window's renderer said on standard error
  bool aspect = true;
  bool nearestFilter = false;
  std::string captureDirectory;
  bool verify = false;  // --verify: check the pictures against the built-in reference
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. On a malformed or unknown argument, returns
// nothing and sets `error` to a one-line message (without the program name or line end).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

// The text of --help.
std::string HelpText();

}  // namespace app
