// Scripted key presses: keys that the keyboard receives at fixed moments of a run, so that
// tests and recordings can press keys without a person. Every backend honours them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct ScriptedKey {
  enum class When { kTitle, kPauseTick, kFrame };
  When when = When::kTitle;
  // Ticks into the title pause (kPauseTick) or the frame number, from 1 (kFrame).
  std::int64_t at = 0;
  // The bytes of the press and then of the release, as port 60h delivers them.
  std::vector<std::uint8_t> scanCodes;
  // The text the key was given as, for messages.
  std::string text;
};

// Parses "KEY@WHEN" (KEY a printable ASCII character or a key name such as Esc, F1, Up,
// LShift, CtrlBreak; WHEN "title", "tN" or "fK"). Empty on a malformed argument.
std::optional<ScriptedKey> ParseScriptedKey(std::string_view text);

}  // namespace runtime
