// Long options in both forms, --name=value and --name value, and "--" to end them.
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace app {
namespace {

// The options that take a value, and those that take none.
constexpr std::string_view kValueOptions[] = {
    "--video",  "--colors",     "--terminal-graphics", "--frames",  "--checksums", "--fps",
    "--press",  "--record",     "--screenshot",        "--console", "--scale",     "--aspect",
    "--filter", "--capture-dir"};
constexpr std::string_view kFlagOptions[] = {
    "--unpaced",           "--verify",     "--help",   "--version",
    "--screenshot-aspect", "--fullscreen", "--verbose"};

// A press or a screenshot later than the scene's last frame would never happen.
constexpr std::int64_t kLastFrame = kSceneFrames;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The number of single-character edits between two names, case ignored.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; did you mean '--frames'?" for the known option nearest to an unknown name, when it is
// near enough to be a slip; empty otherwise.
std::string Suggestion(std::string_view name) {
  std::string_view best;
  std::size_t bestDistance = 3;  // at most two edits
  const std::span<const std::string_view> lists[] = {kValueOptions, kFlagOptions};
  for (const std::span<const std::string_view> names : lists) {
    for (std::string_view known : names) {
      const std::size_t distance = EditDistance(name, known);
      if (distance < bestDistance) {
        best = known;
        bestDistance = distance;
      }
    }
  }
  return best.empty() ? std::string() : "; did you mean '" + std::string(best) + "'?";
}

bool EndsWith(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

RecordFormat FormatOf(std::string_view file) {
  if (EndsWith(file, ".gif")) return RecordFormat::kGif;
  if (EndsWith(file, ".mp4")) return RecordFormat::kMp4;
  if (EndsWith(file, ".mkv")) return RecordFormat::kMkv;
  return RecordFormat::kNone;
}

// WHEN:FILE.png, WHEN "title" or "fK" with K a frame of the scene.
std::optional<Screenshot> ParseScreenshot(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view when = text.substr(0, colon), file = text.substr(colon + 1);
  Screenshot screenshot;
  screenshot.path = std::string(file);
  if (file.size() <= 4 || !EndsWith(file, ".png") || file.back() == '/') return std::nullopt;
  if (when == "title") return screenshot;
  if (when.size() < 2 || when[0] != 'f' || when[1] == '0') return std::nullopt;
  const auto [end, ec] =
      std::from_chars(when.data() + 1, when.data() + when.size(), screenshot.frame);
  if (ec != std::errc() || end != when.data() + when.size() || screenshot.frame < 1 ||
      screenshot.frame > kLastFrame) {
    return std::nullopt;
  }
  return screenshot;
}

bool IsOneOf(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The length of the well-formed UTF-8 sequence of a printable character (U+00A0 and up) at
// the start of `text`, or 0.
std::size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code >= 0xA0 ? length : 0;
}

// An argument as a message shows it, in quotes: control bytes and bytes that are not
// printable UTF-8 become \xNN, so a rejected value never sends raw codes to the terminal.
std::string Quoted(std::string_view text) {
  std::string shown = "'";
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t length = byte >= 0x20 && byte < 0x7F ? 1 : PrintableUtf8Length(text);
    if (length > 0) {
      shown.append(text.substr(0, length));
    } else {
      constexpr char kDigits[] = "0123456789abcdef";
      shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
      length = 1;
    }
    text.remove_prefix(length);
  }
  return shown + "'";
}

bool ParseInt(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// The help's layout: the option in a column of 20, its description wrapped after it so that
// no line is longer than 82 columns.
constexpr std::size_t kDescriptionColumn = 20;
constexpr std::size_t kHelpWidth = 82;

std::string HelpEntry(std::string_view option, std::string_view description) {
  std::string entry = "  " + std::string(option);
  entry.resize(kDescriptionColumn, ' ');
  std::size_t column = kDescriptionColumn;
  bool lineStart = true;
  while (!description.empty()) {
    const std::size_t space = description.find(' ');
    const std::string_view word = description.substr(0, space);
    description.remove_prefix(space == std::string_view::npos ? description.size() : space + 1);
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      entry += "\n" + std::string(kDescriptionColumn, ' ');
      column = kDescriptionColumn;
      lineStart = true;
    }
    if (!lineStart) {
      entry += ' ';
      ++column;
    }
    entry += word;
    column += word.size();
    lineStart = false;
  }
  return entry + "\n";
}

// A name split into its letters and its number ("F12": "F", 12); number -1 when it has none.
std::pair<std::string_view, int> NumberedName(std::string_view name) {
  const std::size_t digits = name.find_first_of("0123456789");
  if (digits == std::string_view::npos || digits == 0) return {name, -1};
  int number = 0;
  const auto [ptr, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), number);
  if (ec != std::errc() || ptr != name.data() + name.size()) return {name, -1};
  return {name.substr(0, digits), number};
}

// The key names of --press, a run of three or more numbered names shown as "F1..F12".
std::string KeyNameList() {
  const std::vector<std::string_view> names = platform::ScriptedKeyNames();
  std::string list;
  for (std::size_t i = 0; i < names.size();) {
    const auto [letters, number] = NumberedName(names[i]);
    std::size_t end = i + 1;
    while (number >= 0 && end < names.size() &&
           NumberedName(names[end]) ==
               std::make_pair(letters, number + static_cast<int>(end - i))) {
      ++end;
    }
    if (!list.empty()) list += ' ';
    if (end - i >= 3) {
      list += std::string(names[i]) + ".." + std::string(names[end - 1]);
    } else {
      end = i + 1;
      list += names[i];
    }
    i = end;
  }
  return list;
}

// A path with its "." parts and repeated or trailing slashes dropped: "./out//a.gif" and
// "out/a.gif" are one file. ".." is kept, since a link before it may lead anywhere.
std::string Tidied(std::string_view path) {
  std::string tidied = path.starts_with('/') ? "/" : "";
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (!tidied.empty() && tidied.back() != '/') tidied += '/';
    tidied.append(part);
  }
  return tidied.empty() ? "." : tidied;
}

// Whether `name` is one of the files --frames writes: title.png or frame-0001.png to the last.
bool IsFrameFileName(std::string_view name) {
  if (name == "title.png") return true;
  if (name.size() != 14 || !name.starts_with("frame-") || !name.ends_with(".png")) return false;
  int number = 0;
  const auto [end, ec] = std::from_chars(name.data() + 6, name.data() + 10, number);
  return ec == std::errc() && end == name.data() + 10 && number >= 1 && number <= kLastFrame;
}

// Two outputs that name one file would leave only the one written last, and the run would
// still end as if both were there: the message naming both, or empty.
std::string SharedOutputFile(const Options& options) {
  std::vector<std::pair<std::string, std::string>> files;  // the option and the tidied path
  if (!options.checksumLog.empty()) files.emplace_back("--checksums", Tidied(options.checksumLog));
  if (!options.recordFile.empty()) files.emplace_back("--record", Tidied(options.recordFile));
  for (const Screenshot& screenshot : options.screenshots)
    files.emplace_back("--screenshot", Tidied(screenshot.path));
  const std::string frames = options.framesDirectory.empty() ? "" : Tidied(options.framesDirectory);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [option, path] = files[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (files[j].second == path)
        return "'" + files[j].first + "' and '" + option + "' both write " + Quoted(path);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    if (!frames.empty() && folder == frames && IsFrameFileName(path.substr(slash + 1))) {
      return "'--frames' and '" + option + "' both write " + Quoted(path);
    }
  }
  return "";
}

}  // namespace

std::string HelpText() {
  return "Usage: intro [OPTION]...\n"
         "Plays the intro: the ring title card, then the torch, flame, sparks and scroller,\n"
         "ending with a fade to black. A key ends it.\n"
         "\n"
         "  --video=BACKEND   where to show it: window, terminal or none (default: window\n"
         "                    when a display can be opened, else terminal when standard\n"
         "                    input and output are one, else none)\n"
         "  --colors=DEPTH    the terminal's colours: 24bit or 256 (default: 24bit when\n"
         "                    COLORTERM is truecolor or 24bit, else 256)\n"
         "  --terminal-graphics=KIND\n"
         "                    how the terminal draws the picture: kitty, sixel or blocks\n"
         "                    (default: the best the terminal answers it can draw)\n"
         "  --frames=DIR      write DIR/title.png and DIR/frame-0001.png, ... as PNG files\n"
         "  --checksums=FILE  write one line per picture: name, CRC-32 of the framebuffer and\n"
         "                    of the palette\n"
         "  --fps=N           frames per second, 1 to 1000 (default 70)\n"
         "  --unpaced         run the frames as fast as they are drawn\n" +
         HelpEntry(
             "--press=KEY@WHEN",
             "press and release KEY at WHEN; repeatable. KEY is a printable character or one of " +
                 KeyNameList() +
                 ". WHEN is title (while the title card is drawn), tN (N ticks into the title "
                 "pause) "
                 "or fK (during frame K, before its key poll)") +
         "  --record=FILE     record the run as it is shown, in the format of FILE's\n"
         "                    extension: .gif (each frame of the scene 2/100 s, the shortest\n"
         "                    delay browsers honour, so the scene plays at 50 frames a\n"
         "                    second), .mp4 (H.264, 1600x1200, at the --fps rate) or .mkv\n"
         "                    (lossless FFV1, 320x200 shown at 4:3). With --video=none the\n"
         "                    file is made without a display, as fast as it is drawn\n"
         "  --screenshot=WHEN:FILE.png\n"
         "                    save the picture at WHEN (title, or fK for frame K) as an\n"
         "                    indexed 320x200 PNG whose pixels are marked 5 wide and 6 tall;\n"
         "                    repeatable\n"
         "  --screenshot-aspect  make screenshots 1600x1200 with square pixels instead\n"
         "  --console=terminal  treat standard input and output as the console even when\n"
         "                    they are redirected: the text is drawn on the picture and keys\n"
         "                    come from the display\n"
         "  --fullscreen      start the window in desktop fullscreen (Alt+Enter toggles it)\n"
         "  --scale=N         open the window at N x 320x240 (default: the largest N up to 3\n"
         "                    that fits the display)\n"
         "  --aspect=off      show square pixels, 320x200 based, instead of the 4:3 monitor\n"
         "  --filter=NAME     sharp (default: whole-number enlargement, then one smooth step\n"
         "                    to fill the window) or nearest (whole-number enlargement only,\n"
         "                    with black bars)\n"
         "  --capture-dir=DIR where Ctrl+F5 (screenshot) and Ctrl+F7 (GIF start and stop)\n"
         "                    save intro-0001.png, intro-0002.gif, ... (default: the current\n"
         "                    directory)\n"
         "  --verbose         say on standard error which renderer the window uses\n"
         "  --verify          run the whole intro unseen and unpaced, compare every picture\n"
         "                    with the reference built into the program, and exit (other\n"
         "                    options are ignored)\n"
         "  --help, -h        show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "When standard output is redirected (intro | tee log, intro > file), the intro's\n"
         "text goes there instead of onto the picture, so the note and the scroller are\n"
         "not shown; when standard input is a pipe or a file, the scene ends after its\n"
         "first frame, as a waiting key would end it. --console=terminal keeps both on\n"
         "the console.\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      if (i + 1 < arguments.size()) {
        error = "unexpected argument " + Quoted(arguments[i + 1]);
        return std::nullopt;
      }
      break;
    }
    if (argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument.rfind("--", 0) != 0) {
      error = "unexpected argument " + Quoted(argument);
      return std::nullopt;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    std::string value;
    if (IsOneOf(name, kValueOptions)) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        error = "option " + Quoted(name) + " needs a value";
        return std::nullopt;
      }
    } else if (!IsOneOf(name, kFlagOptions)) {
      error = "unknown option " + Quoted(name) + Suggestion(name);
      return std::nullopt;
    } else if (equals != std::string::npos) {
      error = "option " + Quoted(name) + " takes no value";
      return std::nullopt;
    }

    if (name == "--video") {
      if (value == "window") {
        options.video = Video::kWindow;
      } else if (value == "terminal") {
        options.video = Video::kTerminal;
      } else if (value == "none") {
        options.video = Video::kNone;
      } else {
        error = "unknown video backend " + Quoted(value) + " (expected window, terminal or none)";
        return std::nullopt;
      }
    } else if (name == "--colors") {
      if (value == "24bit") {
        options.colours = Colours::kTrueColour;
      } else if (value == "256") {
        options.colours = Colours::k256;
      } else {
        error = "unknown colour depth " + Quoted(value) + " (expected 24bit or 256)";
        return std::nullopt;
      }
    } else if (name == "--terminal-graphics") {
      if (value == "kitty") {
        options.terminalGraphics = TerminalGraphics::kKitty;
      } else if (value == "sixel") {
        options.terminalGraphics = TerminalGraphics::kSixel;
      } else if (value == "blocks") {
        options.terminalGraphics = TerminalGraphics::kBlocks;
      } else {
        error = "unknown terminal graphics " + Quoted(value) + " (expected kitty, sixel or blocks)";
        return std::nullopt;
      }
    } else if (name == "--frames") {
      if (value.empty()) {
        error = "option '--frames' needs a directory";
        return std::nullopt;
      }
      options.framesDirectory = value;
    } else if (name == "--checksums") {
      if (value.empty()) {
        error = "option '--checksums' needs a file name";
        return std::nullopt;
      }
      options.checksumLog = value;
    } else if (name == "--fps") {
      if (!ParseInt(value, 1, 1000, options.framesPerSecond)) {
        error = "invalid frame rate " + Quoted(value) + " (expected a whole number from 1 to 1000)";
        return std::nullopt;
      }
    } else if (name == "--press") {
      auto key = platform::ParseScriptedKey(value);
      if (!key) {
        error = "invalid key press " + Quoted(value) + " (expected KEY@WHEN, see --help)";
        return std::nullopt;
      }
      if (key->when == platform::ScriptedKey::When::kFrame && key->at > kLastFrame) {
        error = "invalid key press " + Quoted(value) + " (the scene has 264 frames)";
        return std::nullopt;
      }
      options.presses.push_back(std::move(*key));
    } else if (name == "--record") {
      options.recordFormat = FormatOf(value);
      if (options.recordFormat == RecordFormat::kNone) {
        error = "cannot record as " + Quoted(value) +
                " (expected a file name ending in .gif, .mp4 or .mkv)";
        return std::nullopt;
      }
      options.recordFile = value;
    } else if (name == "--screenshot") {
      auto screenshot = ParseScreenshot(value);
      if (!screenshot) {
        error = "invalid screenshot " + Quoted(value) +
                " (expected WHEN:FILE.png, WHEN title or f1 to f264)";
        return std::nullopt;
      }
      options.screenshots.push_back(std::move(*screenshot));
    } else if (name == "--screenshot-aspect") {
      options.screenshotAspect = true;
    } else if (name == "--console") {
      if (value != "terminal") {
        error = "unknown console " + Quoted(value) + " (expected terminal)";
        return std::nullopt;
      }
      options.consoleIsTerminal = true;
    } else if (name == "--fullscreen") {
      options.fullscreen = true;
    } else if (name == "--verbose") {
      options.verbose = true;
    } else if (name == "--scale") {
      if (!ParseInt(value, 1, 16, options.scale)) {
        error = "invalid window scale " + Quoted(value) + " (expected a whole number from 1 to 16)";
        return std::nullopt;
      }
    } else if (name == "--aspect") {
      if (value != "on" && value != "off") {
        error = "invalid aspect " + Quoted(value) + " (expected on or off)";
        return std::nullopt;
      }
      options.aspect = value == "on";
    } else if (name == "--filter") {
      if (value != "sharp" && value != "nearest") {
        error = "unknown filter " + Quoted(value) + " (expected sharp or nearest)";
        return std::nullopt;
      }
      options.nearestFilter = value == "nearest";
    } else if (name == "--capture-dir") {
      if (value.empty()) {
        error = "option '--capture-dir' needs a directory";
        return std::nullopt;
      }
      options.captureDirectory = value;
    } else if (name == "--unpaced") {
      options.paced = false;
    } else if (name == "--verify") {
      options.verify = true;
    } else if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    }
  }
  if (!options.help && !options.version && !options.verify) {
    error = SharedOutputFile(options);
    if (!error.empty()) return std::nullopt;
  }
  return options;
}

}  // namespace app
