// Help, manual page, completion script and the README's usage tell of the same options: each
// option of `vgaintro --help` has an entry in the manual's OPTIONS, a place in the completion
// script and in the README's usage block, and none of them names an option the program does not
// have; the values they offer for --video and the keys for --press are the ones the program takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/options.h"
#include "platform/key_script.h"
#include "tests/run_helpers.h"

namespace {

const std::string kManual = "dist/vgaintro.1.in";
const std::string kCompletion = "dist/vgaintro.bash-completion";
const std::string kReadme = "README.md";

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(INTRO_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Option name -> whether it takes a value ("--name=VALUE" or "--name=").
using OptionSet = std::map<std::string, bool>;

OptionSet Matches(const std::string& text, const std::regex& pattern) {
  OptionSet options;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    options[(*it)[1].str()] = (*it)[2].matched;
  }
  return options;
}

OptionSet HelpOptions() {
  const auto help = testing_support::RunIntroProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  // The option column: two spaces, then the option at the start of its line.
  return Matches(help.standardOutput, std::regex(R"(\n  --([a-z][a-z0-9-]*)(=)?)"));
}

std::string Section(const std::string& manual, const std::string& name) {
  const std::size_t start = manual.find("\n.SH " + name + "\n");
  if (start == std::string::npos) return {};
  return manual.substr(start, manual.find("\n.SH ", start + 1) - start);
}

std::string Words(std::set<std::string> words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::set<std::string> WordsOf(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// The backends of --video, as the program names them all when it refuses one.
std::set<std::string> VideoBackends() {
  std::string error;
  EXPECT_FALSE(app::ParseOptions({"--video=?"}, error));
  std::smatch match;
  if (!std::regex_search(error, match, std::regex(R"(\(expected ([^)]*)\))"))) {
    ADD_FAILURE() << "the refusal names no backends: " << error;
    return {};
  }
  return WordsOf(std::regex_replace(match[1].str(), std::regex(R"(,| or | and )"), " "));
}

TEST(Documentation, HelpManualAndCompletionListTheSameOptions) {
  const OptionSet help = HelpOptions();
  ASSERT_GE(help.size(), 9u) << "the help's option column was not found";

  const std::string manual = ReadSource(kManual);
  const std::string options = Section(manual, "OPTIONS");
  ASSERT_FALSE(options.empty()) << kManual << " has no OPTIONS section";
  // An entry: ".TP" then ".B \-\-name" or ".BI \-\-name= value".
  const OptionSet entries =
      Matches(options, std::regex(R"(\n\.TP\n\.BI? \\-\\-([a-z][a-z0-9-]*)(=)?)"));
  const OptionSet mentioned = Matches(manual, std::regex(R"(\\-\\-([a-z][a-z0-9-]*)(=)?)"));

  const std::string completion = ReadSource(kCompletion);
  const std::size_t list = completion.find("  options=(");
  ASSERT_NE(list, std::string::npos) << kCompletion << " has no 'options=(...)' list";
  const std::string listed = completion.substr(list, completion.find(')', list) - list);
  const OptionSet offered = Matches(listed, std::regex(R"(--([a-z][a-z0-9-]*)(=)?)"));
  const OptionSet named = Matches(completion, std::regex(R"(--([a-z][a-z0-9-]*)(=)?)"));

  for (const auto& [name, takesValue] : help) {
    SCOPED_TRACE("--" + name);
    const auto entry = entries.find(name);
    if (entry == entries.end()) {
      ADD_FAILURE() << "--" << name << " is in vgaintro --help but has no entry under OPTIONS in "
                    << kManual << ": add '.TP' and '.B \\-\\-" << name << "' (or '.BI \\-\\-"
                    << name << "= value')";
    } else {
      EXPECT_EQ(entry->second, takesValue)
          << kManual << " and --help disagree on whether --" << name << " takes a value ('=')";
    }
    const auto offer = offered.find(name);
    if (offer == offered.end()) {
      ADD_FAILURE() << "--" << name << " is in vgaintro --help but not in the options list of "
                    << kCompletion << ": add '--" << name << (takesValue ? "=" : "")
                    << "' to 'options=(...)'";
    } else {
      EXPECT_EQ(offer->second, takesValue)
          << kCompletion << " and --help disagree on whether --" << name << " takes a value ('=')";
    }
  }
  for (const auto& [name, unused] : mentioned) {
    EXPECT_TRUE(help.count(name)) << kManual << " names --" << name
                                  << ", which vgaintro --help does not list";
  }
  for (const auto& [name, unused] : named) {
    EXPECT_TRUE(help.count(name)) << kCompletion << " names --" << name
                                  << ", which vgaintro --help does not list";
  }
}

TEST(Documentation, ReadmeUsageListsTheOptionsOfTheHelp) {
  const OptionSet help = HelpOptions();
  ASSERT_GE(help.size(), 9u) << "the help's option column was not found";
  const std::string readme = ReadSource(kReadme);
  const std::size_t start = readme.find("\n```\nbuild/vgaintro ");
  ASSERT_NE(start, std::string::npos)
      << kReadme << " has no usage block ('```' then 'build/vgaintro ...')";
  const std::string usage = readme.substr(start, readme.find("\n```", start + 4) - start);
  const OptionSet listed = Matches(usage, std::regex(R"(--([a-z][a-z0-9-]*)(=)?)"));
  for (const auto& [name, takesValue] : help) {
    SCOPED_TRACE("--" + name);
    const auto entry = listed.find(name);
    if (entry == listed.end()) {
      ADD_FAILURE() << "--" << name << " is in vgaintro --help but not in the usage block of "
                    << kReadme;
    } else {
      EXPECT_EQ(entry->second, takesValue)
          << kReadme << " and --help disagree on whether --" << name << " takes a value ('=')";
    }
  }
  for (const auto& [name, unused] : listed) {
    EXPECT_TRUE(help.count(name)) << kReadme << "'s usage names --" << name
                                  << ", which vgaintro --help does not list";
  }
  std::smatch match;
  ASSERT_TRUE(std::regex_search(usage, match, std::regex(R"(--video=([a-z|]+))"))) << usage;
  EXPECT_EQ(Words(WordsOf(std::regex_replace(match[1].str(), std::regex(R"(\|)"), " "))),
            Words(VideoBackends()))
      << "the backends of " << kReadme << "'s usage and of the program";
}

TEST(Documentation, CompletionOffersTheVideoBackendsTheProgramTakes) {
  const std::string completion = ReadSource(kCompletion);
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(completion, match, std::regex(R"(--video\) kind=word words=\(([^)]*)\))")))
      << kCompletion << " has no '--video) kind=word words=(...)' line";
  const std::set<std::string> offered = WordsOf(match[1].str());
  for (const std::string& backend : offered) {
    std::string error;
    EXPECT_TRUE(app::ParseOptions({"--video=" + backend}, error))
        << kCompletion << " offers '" << backend << "': " << error;
  }
  EXPECT_EQ(Words(offered), Words(VideoBackends()))
      << "the backends of " << kCompletion << " and of the program";
}

TEST(Documentation, HelpManualAndCompletionNameTheSameKeys) {
  const auto help = testing_support::RunIntroProgram({"--help"}).standardOutput;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(help, match, std::regex(R"(one of ([^.]*(\.\.[^.]*)?)\.)")))
      << help;
  std::set<std::string> helpKeys;
  std::istringstream helpWords(match[1].str());
  for (std::string word; helpWords >> word;) {
    if (word == "F1..F12") {
      for (int f = 1; f <= 12; ++f) helpKeys.insert("F" + std::to_string(f));
    } else {
      helpKeys.insert(word);
    }
  }
  ASSERT_GE(helpKeys.size(), 30u) << match[1];

  const std::string completion = ReadSource(kCompletion);
  ASSERT_TRUE(
      std::regex_search(completion, match, std::regex(R"(--press\) kind=press words=\(([^)]*)\))")))
      << kCompletion << " has no '--press) kind=press words=(...)' list";
  std::set<std::string> completionKeys;
  std::istringstream completionWords(match[1].str());
  for (std::string word; completionWords >> word;) completionKeys.insert(word);
  EXPECT_EQ(Words(completionKeys), Words(helpKeys))
      << "the keys of " << kCompletion << " and of --help";

  const std::string manual = ReadSource(kManual);
  const std::size_t press = manual.find(".BI \\-\\-press=");
  ASSERT_NE(press, std::string::npos);
  const std::string entry = manual.substr(press, manual.find("\n.TP", press) - press);
  for (const std::string& key : helpKeys) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(platform::ParseScriptedKey(key + "@title"))
        << "--help names a key the program does not take";
    const bool between =
        key.size() > 1 && key[0] == 'F' && key != "F1" && key != "F12";  // "F1 to F12"
    if (!between) {
      EXPECT_TRUE(std::regex_search(entry, std::regex("[ \"]" + key + "\\b")))
          << kManual << " lacks " << key;
    }
  }
}

}  // namespace
