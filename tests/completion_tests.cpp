// The bash completion script: it parses, registers itself for intro, and completes option names
// and the values of --video, --press, --frames and --checksums, for the words bash hands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/shell_command.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunShell;
using testing_support::ShellQuoted;

const std::string kScript = INTRO_SOURCE_DIR "/dist/intro.bash-completion";

TEST(Completion, ScriptParsesAndRegistersAFunctionForIntro) {
  const auto syntax = RunShell("bash -n " + ShellQuoted(kScript));
  EXPECT_EQ(syntax.status, 0) << syntax.output;
  EXPECT_EQ(syntax.output, "");
  const auto registration = RunShell(
      "bash -c " + ShellQuoted("source " + ShellQuoted(kScript) + " && complete -p intro"));
  EXPECT_EQ(registration.status, 0) << registration.output;
  EXPECT_EQ(registration.output, "complete -F _intro intro\n");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Each case is a command line with the cursor at its end and the text bash replaces, as bash
// 5.2 hands them to the function: with the default word breaks the text after a '=' and from
// a '@' on.
TEST(Completion, CompletesOptionsAndTheirValues) {
  const testing_support::TemporaryDirectory directory("completion");
  fs::create_directories(directory / "frames dir");
  std::ofstream(directory / "frames.crc") << "x";
  struct Case {
    std::string line;
    std::string current;
    std::vector<std::string> completions;
    bool splitAtEquals = true;
  };
  const Case cases[] = {
      {"intro --video=", "", {"none", "terminal", "window"}},
      {"intro --video=w", "w", {"window"}},
      {"intro --video ", "", {"none", "terminal", "window"}},
      {"intro --colors=", "", {"24bit", "256"}},
      {"intro --video=w", "--video=w", {"--video=window"}, false},
      {"intro --vid", "--vid", {"--video="}},
      {"intro --help --ver", "--ver", {"--verbose", "--verify", "--version"}},
      {"intro --un", "--un", {"--unpaced"}},
      {"intro --press=Es", "Es", {"Esc@"}},
      {"intro --press=F1", "F1", {"F1@", "F10@", "F11@", "F12@"}},
      {"intro --press Ctrl", "Ctrl", {"CtrlBreak@"}},
      {"intro --press=Esc@t", "@t", {"@t", "@title"}},
      {"intro --press=Esc@", "@", {"@f", "@t", "@title"}},
      {"intro --frames=", "", {"frames dir"}},
      {"intro --frames fr", "fr", {"frames dir"}},
      {"intro --checksums=fr", "fr", {"frames dir", "frames.crc"}},
      {"intro --record=fr", "fr", {"frames dir", "frames.crc"}},
      {"intro --screenshot=ti", "ti", {"title:"}},
      {"intro --screenshot=title:fr", "fr", {"frames dir", "frames.crc"}},
      {"intro --fps=", "", {}},
      {"intro --bogus=", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " | " + c.current);
    std::string script =
        "source " + ShellQuoted(kScript) + "\ncd " + ShellQuoted(directory.path.string()) + "\n";
    if (!c.splitAtEquals) script += "COMP_WORDBREAKS=$' \\t\\n'\n";
    script += "COMP_LINE=" + ShellQuoted(c.line) + "; COMP_POINT=${#COMP_LINE}\n";
    script += "_intro intro " + ShellQuoted(c.current) + " ''\n";
    script += "printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v '^$'\n";
    const auto result = RunShell("bash -c " + ShellQuoted(script), false);
    std::vector<std::string> expected = c.completions;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Lines(result.output), expected) << result.output;
  }
}

}  // namespace
