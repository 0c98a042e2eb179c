// The command that starts the intro program in the tests that run it: the program itself, or,
// in a cross build, the build's emulator (INTRO_EMULATOR, the words of the toolchain's
// CMAKE_CROSSCOMPILING_EMULATOR) with the program as its first argument. INTRO_TEST_PROGRAM
// and INTRO_TEST_EMULATOR in the environment name another build of the program and what runs
// it: the Windows CI step runs these tests on the Windows program under Wine.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The program under test.
inline std::string ProgramPath() {
  const char* chosen = std::getenv("INTRO_TEST_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : INTRO_BINARY;
}

// The words of what runs it, separated by spaces; empty when it runs itself.
inline std::string EmulatorWords() {
  if (const char* chosen = std::getenv("INTRO_TEST_PROGRAM"); chosen != nullptr && *chosen) {
    const char* emulator = std::getenv("INTRO_TEST_EMULATOR");
    return emulator != nullptr ? emulator : "";
  }
#ifdef INTRO_EMULATOR
  return INTRO_EMULATOR;
#else
  return {};
#endif
}

// The emulator's words followed by a space, for a shell command line; empty natively.
inline std::string EmulatorPrefix() {
  const std::string words = EmulatorWords();
  return words.empty() ? words : words + " ";
}

inline std::vector<std::string> ProgramCommand() {
  std::vector<std::string> words;
  std::istringstream emulator(EmulatorWords());
  for (std::string word; emulator >> word;) words.push_back(word);
  words.push_back(ProgramPath());
  return words;
}

// Replaces this process with the program and the arguments; 127 when it cannot.
inline int ExecProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = ProgramCommand();
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  return 127;
}

}  // namespace testing_support
