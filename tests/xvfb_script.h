// The shell scripts of the tests that run programs under a private X server: whether a program
// is installed, and the opening that starts an Xvfb on a display number it chooses itself.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The script's first lines: into `dir`, an Xvfb of 1280x1024 whose number is in display.txt,
// DISPLAY set to it; on exit the script ends the server and the processes whose pids are in
// the shell variables `ended` ("$intro $wm").
inline std::string XvfbScriptOpening(const std::filesystem::path& dir, const std::string& ended) {
  return "set -u\ncd \"" + dir.string() +
         "\"\n"
         "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt 2>xvfb.log & "
         "xvfb=$!\n"
         "trap 'kill " +
         ended +
         " $xvfb 2>/dev/null' EXIT\n"
         "for i in $(seq 600); do [ -s display.txt ] && break; sleep 0.1; done\n"
         "[ -s display.txt ] || { echo 'Xvfb did not start within 60 s' >&2; exit 1; }\n"
         "export DISPLAY=:$(cat display.txt)\n";
}

}  // namespace testing_support
