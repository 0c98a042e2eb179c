// The command that starts the intro program in the tests that run it: the program itself, or,
// in a cross build, the build's emulator (INTRO_EMULATOR, the words of the toolchain's
// CMAKE_CROSSCOMPILING_EMULATOR) with the program as its first argument.
#pragma once

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The emulator's words followed by a space, for a shell command line; empty natively.
inline std::string EmulatorPrefix() {
#ifdef INTRO_EMULATOR
  return std::string(INTRO_EMULATOR) + " ";
#else
  return {};
#endif
}

inline std::vector<std::string> ProgramCommand() {
  std::vector<std::string> words;
#ifdef INTRO_EMULATOR
  std::istringstream emulator(INTRO_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
#endif
  words.push_back(INTRO_BINARY);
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
