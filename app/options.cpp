// Long options in both forms, --name=value and --name value, and "--" to end them.
#include "app/options.h"

#include <charconv>

namespace app {
namespace {

bool ParseInt(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace

std::string HelpText() {
  return "Usage: intro [OPTION]...\n"
         "Plays the intro: the ring title card, then the torch, flame, sparks and scroller,\n"
         "ending with a fade to black. A key ends it.\n"
         "\n"
         "  --video=BACKEND   where to show it: window or none (default: window when a\n"
         "                    display can be opened, else none)\n"
         "  --frames=DIR      write DIR/title.png and DIR/frame-0001.png, ... as PNG files\n"
         "  --checksums=FILE  write one line per picture: name, CRC-32 of the framebuffer and\n"
         "                    of the palette\n"
         "  --fps=N           frames per second, 1 to 1000 (default 70)\n"
         "  --unpaced         run the frames as fast as they are drawn\n"
         "  --press=KEY@WHEN  press and release KEY at WHEN; repeatable. KEY is a printable\n"
         "                    character or one of Esc Enter Space Tab Backspace F1..F12 Up\n"
         "                    Down Left Right Home End PgUp PgDn Ins Del LShift RShift LCtrl\n"
         "                    RCtrl LAlt RAlt CtrlBreak. WHEN is title (while the title card\n"
         "                    is drawn), tN (N ticks into the title pause) or fK (during\n"
         "                    frame K, before its key poll)\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      if (i + 1 < arguments.size()) {
        error = "unexpected argument '" + arguments[i + 1] + "'";
        return std::nullopt;
      }
      break;
    }
    if (argument.rfind("--", 0) != 0) {
      error = "unexpected argument '" + argument + "'";
      return std::nullopt;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool takesValue = name == "--video" || name == "--frames" || name == "--checksums" ||
                            name == "--fps" || name == "--press";
    std::string value;
    if (takesValue) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        error = "option '" + name + "' needs a value";
        return std::nullopt;
      }
    } else if (equals != std::string::npos) {
      error = "option '" + name + "' takes no value";
      return std::nullopt;
    }

    if (name == "--video") {
      if (value == "window") {
        options.video = Video::kWindow;
      } else if (value == "none") {
        options.video = Video::kNone;
      } else {
        error = "unknown video backend '" + value + "' (expected window or none)";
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
        error = "invalid frame rate '" + value + "' (expected a whole number from 1 to 1000)";
        return std::nullopt;
      }
    } else if (name == "--press") {
      auto key = runtime::ParseScriptedKey(value);
      if (!key) {
        error = "invalid key press '" + value + "' (expected KEY@WHEN, see --help)";
        return std::nullopt;
      }
      options.presses.push_back(std::move(*key));
    } else if (name == "--unpaced") {
      options.paced = false;
    } else if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else {
      error = "unknown option '" + name + "'";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace app
