// The command line of the intro.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/display/key_script.h"

namespace app {

enum class Video { kDefault, kWindow, kTerminal, kNone };
// The terminal's colours: from COLORTERM, 24-bit, or the 256-colour palette.
enum class Colours { kAuto, kTrueColour, k256 };

struct Options {
  Video video = Video::kDefault;
  Colours colours = Colours::kAuto;  // --colors=24bit|256
  std::string framesDirectory;  // --frames=DIR, empty for none
  std::string checksumLog;      // --checksums=FILE, empty for none
  int framesPerSecond = 70;     // --fps=N
  bool paced = true;            // --unpaced clears it
  std::vector<platform::ScriptedKey> presses;  // --press=KEY@WHEN, in the order given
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
