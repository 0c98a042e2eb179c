// A host for tests: no display, a virtual clock, scan codes queued by the test, console flags
// and standard input/output held in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host.h"

namespace testing_support {

class FakeHost : public runtime::Host {
 public:
  bool EnterGraphicsMode() override { return graphicsAvailable; }
  void RestoreStartMode() override { ++restores; }
  void Present(const runtime::Progress& progress, runtime::FramebufferView,
               runtime::PaletteView) override {
    moments.push_back(progress.moment);
    progresses.push_back(progress);
  }
  std::optional<std::uint8_t> NextScanCode() override {
    while (!timedScanCodes.empty() && timedScanCodes.front().first <= now) {
      scanCodes.push_back(timedScanCodes.front().second);
      timedScanCodes.pop_front();
    }
    if (scanCodes.empty()) return std::nullopt;
    const std::uint8_t code = scanCodes.front();
    scanCodes.pop_front();
    return code;
  }
  std::int64_t NowMicroseconds() override { return now; }
  void SleepUntil(std::int64_t microseconds) override {
    // Like a real backend, a sleep ends early when a key arrives.
    if (!timedScanCodes.empty() && timedScanCodes.front().first < microseconds)
      microseconds = timedScanCodes.front().first;
    if (microseconds > now) now = microseconds;
  }
  bool StopRequested() override { return stop; }
  bool KeyboardAttached() override { return keyboardAttached; }
  bool StandardInputIsConsole() override { return inputIsConsole; }
  bool StandardOutputIsConsole() override { return outputIsConsole; }
  void WriteStandardOutput(std::string_view bytes) override { standardOutput.append(bytes); }
  void WriteStandardError(std::string_view bytes) override { standardError.append(bytes); }
  int ReadStandardInput() override {
    if (standardInput.empty()) return -1;
    const auto byte = static_cast<unsigned char>(standardInput.front());
    standardInput.erase(0, 1);
    return byte;
  }

  bool graphicsAvailable = true;
  bool keyboardAttached = true;
  bool stop = false;
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  int restores = 0;
  std::int64_t now = 0;
  std::deque<std::uint8_t> scanCodes;
  // Scan codes that arrive once the clock has reached their time, in time order.
  std::deque<std::pair<std::int64_t, std::uint8_t>> timedScanCodes;
  std::vector<runtime::Moment> moments;
  std::vector<runtime::Progress> progresses;
  std::string standardInput;
  std::string standardOutput;
  std::string standardError;
};

}  // namespace testing_support
