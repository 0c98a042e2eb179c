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
constexpr std::string_view kValueOptions[] = {"--video", "--colors", "--frames", "--checksums", "--fps", "--press"};
constexpr std::string_view kFlagOptions[] = {"--unpaced", "--verify", "--help", "--version"};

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
           NumberedName(names[end]) == std::make_pair(letters, number + static_cast<int>(end - i))) {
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
         "  --frames=DIR      write DIR/title.png and DIR/frame-0001.png, ... as PNG files\n"
         "  --checksums=FILE  write one line per picture: name, CRC-32 of the framebuffer and\n"
         "                    of the palette\n"
         "  --fps=N           frames per second, 1 to 1000 (default 70)\n"
         "  --unpaced         run the frames as fast as they are drawn\n" +
         HelpEntry("--press=KEY@WHEN",
                   "press and release KEY at WHEN; repeatable. KEY is a printable character or one of " +
                       KeyNameList() +
                       ". WHEN is title (while the title card is drawn), tN (N ticks into the title pause) "
                       "or fK (during frame K, before its key poll)") +
         "  --verify          run the whole intro unseen and unpaced, compare every picture\n"
         "                    with the reference built into the program, and exit (other\n"
         "                    options are ignored)\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n";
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
      error = "unknown option " + Quoted(name);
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
      options.presses.push_back(std::move(*key));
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
  return options;
}

}  // namespace app
