// The command line of the intro: one table of options drives the parser, --help, the "did you
// mean" list, the web page's accepted options and the bash completion script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_script.h"

namespace app {

enum class Video { kDefault, kWindow, kTerminal, kNone };
// The terminal's colours: from COLORTERM, 24-bit, or the 256-colour palette.
enum class Colours { kAuto, kTrueColour, k256 };
// How the terminal draws the picture: as it answers, or forced.
enum class TerminalGraphics { kAuto, kKitty, kSixel, kBlocks };

// The frames of the scene when no key ends it.
inline constexpr int kSceneFrames = 264;
// The ticks of the title pause (two seconds): a press at t0 to t35 can end it; from t36 on the
// pause has ended by itself and the key would never come.
inline constexpr std::int64_t kTitlePauseTicks = 36;

// --filter: the window's picture.
enum class Filter { kSharp, kNearest, kCrt };

// The format of --record, from the file name's extension.
enum class RecordFormat { kNone, kGif, kMp4, kMkv, kWebm };

// How --record makes its file: the recording's own rate and size, its quality, whether a GIF
// loops, and the excerpt of the run it keeps. Zero for "the format's default".
struct RecordShape {
  int framesPerSecond = 0;  // --record-fps=N
  int width = 0;            // --record-size=WxH
  int height = 0;
  bool lossless = false;                  // --record-quality=lossless
  bool loop = false;                      // --record-loop
  std::int64_t firstFrame = 0;            // --record-from=WHEN, 0 for the title card
  std::int64_t lastFrame = kSceneFrames;  // --record-to=WHEN
};

// The sizes --record-size takes, both ways, and the rates --record-fps takes.
inline constexpr int kLargestRecordWidth = 4096;
inline constexpr int kLargestRecordHeight = 3072;
inline constexpr int kFastestRecordRate = 240;
// The fastest rate a GIF keeps: browsers show a delay of under 2/100 s as 1/10 s.
inline constexpr int kFastestGifRate = 50;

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
  RecordShape record;
  std::vector<Screenshot> screenshots;  // --screenshot=WHEN:FILE.png, in the order given
  // --screenshot-aspect[=on|off]: 1600x1200 square pixels. Unset, --screenshot is 320x200 and
  // the window's Ctrl+F5 1600x1200.
  enum class Aspect { kDefault, kOn, kOff };
  Aspect screenshotAspect = Aspect::kDefault;
  bool screenshotCrt = false;  // --screenshot-filter=crt: 1600x1200 in the CRT look
  bool recordCrt = false;      // --record-filter=crt: the MP4 or WebM in the CRT look
  // --brightness, --contrast, --saturation: -100..100, for the window and the CRT captures.
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  bool quiet = false;              // --quiet: neither the progress line nor the note on redirection
  bool consoleIsTerminal = false;  // --console=terminal
  // The window: --fullscreen, --scale=N (0: fit the display), --aspect=off, --filter=NAME,
  // and --capture-dir=DIR for the files of Ctrl+F5 and Ctrl+F7 (empty: the current directory).
  bool fullscreen = false;
  int scale = 0;
  bool verbose = false;  // --verbose: the window's renderer said on standard error
  bool aspect = true;
  Filter filter = Filter::kSharp;
  std::string captureDirectory;
  // Study mode (--study, or --start=WHEN): the keys drive playback of the run, which opens
  // paused at frame startFrame (0 for the title card).
  bool study = false;
  std::int64_t startFrame = 0;
  bool loop = false;    // --loop: play again from the title card when the run ends
  bool verify = false;  // --verify: check the pictures against the built-in reference
  bool help = false;
  bool version = false;
};

// How an option's value is given, for the parser, the help and the completion script.
enum class ValueKind {
  kNone,        // a flag: --unpaced
  kWord,        // one of the row's words: --video=window
  kNumber,      // a whole number: --fps=35
  kDirectory,   // a directory to write into: --frames=DIR
  kFile,        // a file to write: --checksums=FILE
  kScreenshot,  // WHEN:FILE.png
  kPress,       // KEY@WHEN
  kMoment,      // a picture of the run: title or fK
  kSize,        // WIDTHxHEIGHT
};

// One option. Adding an option is adding its row (and the field its setter fills); the
// completion test then prints the completion script's new lines, the manual wants an entry.
struct OptionRow {
  std::string_view name = {};  // "--fps"
  ValueKind kind = ValueKind::kNone;
  std::string_view value = {};  // the value as --help names it ("N"); empty for a flag
  std::string_view help = {};   // one paragraph for --help; "{keys}" stands for the key names
  std::span<const std::string_view> words = {};  // kWord: the values taken, in the order named
  // The start of the message refusing a value ("invalid frame rate"); empty when any value but
  // an empty one is taken ("option '--frames' needs a directory").
  std::string_view refusal = {};
  // Takes a value that passed the kind's checks (for kWord, `word` is its place in `words`):
  // empty, or why the value is refused, the end of the message.
  std::string (*set)(Options& options, std::string_view value, std::size_t word) = nullptr;
  bool onPage = false;  // the web page gives it a meaning
  // kWord: the word taken when the option is given alone ("--screenshot-aspect"); empty when
  // it needs a value.
  std::string_view bare = {};
  std::string_view alias = {};  // a second, short name ("-h")
};

// The options in the order --help lists them.
std::span<const OptionRow> OptionTable();

// Parses the arguments after the program name. On a malformed or unknown argument, returns
// nothing and sets `error` to a one-line message (without the program name or line end).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

// For the web page: empty when every argument names an option the page gives a meaning (a row
// marked onPage), else the message naming those options.
std::string RefusedOnThePage(const std::vector<std::string>& arguments);

// The text of --help.
std::string HelpText();

}  // namespace app
