// Fuzzes the command line: the input is split at NUL bytes into arguments and parsed. A parse
// either succeeds with well-formed key presses, or fails with a one-line message that carries
// no raw control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  std::string error;
  const auto options = app::ParseOptions(arguments, error);
  if (!options) {
    if (error.empty()) std::abort();
    for (const char c : error) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    return 0;
  }
  if (options->framesPerSecond < 1 || options->framesPerSecond > 1000) std::abort();
  for (const platform::ScriptedKey& key : options->presses) {
    if (key.scanCodes.empty() || key.text.empty()) std::abort();
    if (key.when != platform::ScriptedKey::When::kTitle && key.at < 0) std::abort();
  }
  return 0;
}
