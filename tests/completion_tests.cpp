// The bash completion script: it parses, registers itself for vgaintro, holds the program's option
// table, and completes option names and the values of --video, --press, --frames and
// --checksums, for the words bash hands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/options.h"
#include "platform/key_script.h"
#include "tests/shell_command.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunShell;
using testing_support::ShellQuoted;

const std::string kScript = INTRO_SOURCE_DIR "/dist/vgaintro.bash-completion";

TEST(Completion, ScriptParsesAndRegistersAFunctionForIntro) {
  const auto syntax = RunShell("bash -n " + ShellQuoted(kScript));
  EXPECT_EQ(syntax.status, 0) << syntax.output;
  EXPECT_EQ(syntax.output, "");
  const auto registration = RunShell(
      "bash -c " + ShellQuoted("source " + ShellQuoted(kScript) + " && complete -p vgaintro"));
  EXPECT_EQ(registration.status, 0) << registration.output;
  EXPECT_EQ(registration.output, "complete -F _vgaintro vgaintro\n");
}

// "  name=(a b c)" with the words wrapped after the parenthesis so that no line passes 100
// columns.
std::string WordArray(const std::string& start, const std::vector<std::string>& words) {
  constexpr std::size_t kWidth = 100;
  const std::size_t indent = start.size() - start.rfind('\n') - 1;
  std::string text = start;
  std::size_t column = indent;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t end = column + (i > 0 ? 1 : 0) + words[i].size() + 1;  // with ')' or ' '
    if (i > 0 && end > kWidth) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (i > 0) {
      text += ' ';
      ++column;
    }
    text += words[i];
    column += words[i].size();
  }
  return text + ")";
}

// The script's lines that come from the option table, as the table makes them: the option
// names (a '=' after those that take a value), then how each value completes.
std::string TableLines() {
  std::vector<std::string> names, keys;
  std::string kinds;
  for (const app::OptionRow& row : app::OptionTable()) {
    const std::string name(row.name);
    // An option whose value may be left out is offered without '='.
    names.push_back(name + (row.kind == app::ValueKind::kNone || !row.bare.empty() ? "" : "="));
    // Its value is not completed either: as the next word it would be taken as an argument.
    if (!row.bare.empty()) continue;
    std::vector<std::string> words(row.words.begin(), row.words.end());
    std::string kind;
    switch (row.kind) {
      case app::ValueKind::kNone:
      case app::ValueKind::kNumber:
      case app::ValueKind::kMoment:
      case app::ValueKind::kSize:
        continue;
      case app::ValueKind::kWord:
        kind = "word";
        break;
      case app::ValueKind::kDirectory:
        kind = "directory";
        break;
      case app::ValueKind::kFile:
        kind = "file";
        break;
      case app::ValueKind::kScreenshot:
        kind = "screenshot";
        break;
      case app::ValueKind::kPress:
        kind = "press";
        for (const std::string_view key : platform::ScriptedKeyNames()) words.emplace_back(key);
        break;
    }
    const std::string arm = "    " + name + ") kind=" + kind;
    kinds += (words.empty() ? arm : WordArray(arm + " words=(", words)) + " ;;\n";
  }
  return "_vgaintro_option_names() {\n" + WordArray("  options=(", names) +
         "\n}\n"
         "_vgaintro_value_kind() {\n"
         "  kind= words=()\n"
         "  case $1 in\n" +
         kinds +
         "  esac\n"
         "}\n";
}

TEST(Completion, HoldsTheProgramsOptionTable) {
  std::ifstream in(kScript);
  std::stringstream script;
  script << in.rdbuf();
  const std::string text = script.str();
  const std::string begin = "# BEGIN OPTION TABLE", end = "# END OPTION TABLE";
  std::size_t start = text.find(begin);
  const std::size_t stop = text.find("\n" + end);
  ASSERT_NE(start, std::string::npos) << kScript << " has no '" << begin << "' line";
  ASSERT_NE(stop, std::string::npos) << kScript << " has no '" << end << "' line";
  while (text.compare(start, 1, "#") == 0) start = text.find('\n', start) + 1;
  EXPECT_EQ(text.substr(start, stop + 1 - start), TableLines())
      << "the option table of " << kScript << " differs from the program's; put these lines "
      << "after its '" << begin << "' comment:\n"
      << TableLines();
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
      {"vgaintro --video=", "", {"none", "terminal", "window"}},
      {"vgaintro --video=w", "w", {"window"}},
      {"vgaintro --video ", "", {"none", "terminal", "window"}},
      {"vgaintro --colors=", "", {"24bit", "256"}},
      {"vgaintro --video=w", "--video=w", {"--video=window"}, false},
      {"vgaintro --vid", "--vid", {"--video="}},
      {"vgaintro --help --ver", "--ver", {"--verbose", "--verify", "--version"}},
      {"vgaintro --un", "--un", {"--unpaced"}},
      {"vgaintro --press=Es", "Es", {"Esc@"}},
      {"vgaintro --press=F1", "F1", {"F1@", "F10@", "F11@", "F12@"}},
      {"vgaintro --press Ctrl", "Ctrl", {"CtrlBreak@"}},
      {"vgaintro --press=Esc@t", "@t", {"@t", "@title"}},
      {"vgaintro --press=Esc@", "@", {"@f", "@t", "@title"}},
      {"vgaintro --frames=", "", {"frames dir"}},
      {"vgaintro --frames fr", "fr", {"frames dir"}},
      {"vgaintro --checksums=fr", "fr", {"frames dir", "frames.crc"}},
      {"vgaintro --record=fr", "fr", {"frames dir", "frames.crc"}},
      {"vgaintro --screenshot=ti", "ti", {"title:"}},
      {"vgaintro --screenshot=title:fr", "fr", {"frames dir", "frames.crc"}},
      {"vgaintro --aspect=", "", {"off", "on"}},
      {"vgaintro --console ", "", {"terminal"}},
      {"vgaintro --filter=n", "n", {"nearest"}},
      {"vgaintro --capture-dir=fr", "fr", {"frames dir"}},
      {"vgaintro --screenshot=", "", {"f", "title:"}},
      {"vgaintro --fps=", "", {}},
      {"vgaintro --scale ", "", {}},
      {"vgaintro --bogus=", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " | " + c.current);
    std::string script =
        "source " + ShellQuoted(kScript) + "\ncd " + ShellQuoted(directory.path.string()) + "\n";
    if (!c.splitAtEquals) script += "COMP_WORDBREAKS=$' \\t\\n'\n";
    script += "COMP_LINE=" + ShellQuoted(c.line) + "; COMP_POINT=${#COMP_LINE}\n";
    script += "_vgaintro vgaintro " + ShellQuoted(c.current) + " ''\n";
    script += "printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v '^$'\n";
    const auto result = RunShell("bash -c " + ShellQuoted(script), false);
    std::vector<std::string> expected = c.completions;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Lines(result.output), expected) << result.output;
  }
}

}  // namespace
