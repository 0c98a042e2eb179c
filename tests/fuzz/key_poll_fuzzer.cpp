// Fuzzes what reaches the key poll from outside. The first byte picks the source: redirected
// standard input (every other byte is read, one per poll, and its end ends the program), or
// the keyboard (every other byte is a scan code from port 60h, delivered in bursts between
// polls, before or after the pause has hooked the keyboard).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/pause_and_keys.h"
#include "runtime/run_error.h"
#include "tests/fake_host.h"

namespace {

void PollRedirectedInput(const std::uint8_t* data, std::size_t size) {
  testing_support::FakeHost host;
  host.inputIsConsole = false;
  host.standardInput.assign(reinterpret_cast<const char*>(data), size);
  runtime::Settings settings;
  settings.paced = false;
  runtime::Pc pc(host, settings);
  pc.inputIsConsole = false;
  std::size_t polls = 0;
  try {
    for (;;) {
      const std::string key = runtime::PollKey(pc);
      if (polls >= size || key.size() != 1 || static_cast<std::uint8_t>(key[0]) != data[polls])
        std::abort();
      ++polls;
    }
  } catch (const runtime::ProgramEnd&) {
  }
  if (polls != size) std::abort();  // every byte was read, then the end ended the program
}

void PollKeyboard(std::uint8_t mode, const std::uint8_t* data, std::size_t size) {
  testing_support::FakeHost host;
  runtime::Settings settings;
  settings.paced = false;
  runtime::Pc pc(host, settings);
  pc.pause.hooksInstalled = (mode & 2) != 0;
  const std::size_t burst = 1 + ((mode >> 2) & 31);
  for (std::size_t i = 0; i < size; i += burst) {
    for (std::size_t j = i; j < i + burst && j < size; ++j) host.scanCodes.push_back(data[j]);
    const std::string key = runtime::PollKey(pc);
    if (key.size() > 2 || (key.size() == 2 && key[0] != '\0')) std::abort();
    if (pc.keyboard.BufferedKeys() < 0 || pc.keyboard.BufferedKeys() > runtime::Keyboard::kCapacity)
      std::abort();
    if (!host.scanCodes.empty()) std::abort();  // the poll took every byte that waited
  }
  while (!runtime::PollKey(pc).empty()) {
  }
  if (pc.keyboard.BufferedKeys() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) != 0) {
    PollRedirectedInput(data + 1, size - 1);
  } else {
    PollKeyboard(data[0], data + 1, size - 1);
  }
  return 0;
}
