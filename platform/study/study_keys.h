// Study mode's keys: the set-1 scan codes a display delivers (the window, the terminal and the
// page alike) read as playback commands instead of reaching the intro. Space plays and pauses,
// the arrows and Page Up/Down step, Home and End jump, digits then Enter (or g then digits)
// go to a frame, L loops, Esc and Q quit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::study {

enum class StudyAction {
  kTogglePlay,  // Space
  kStep,        // Right/Left (±1), Page Down/Up (±10): `amount` frames, pausing
  kGoTo,        // Home (0), End (kToTheEnd), or a typed number and Enter: frame `amount`
  kToggleLoop,  // L
  kQuit,        // Esc, Q
  kTyping,      // a digit, g or Backspace changed the number being typed (see Typed())
};

struct StudyCommand {
  StudyAction action = StudyAction::kTogglePlay;
  std::int64_t amount = 0;
};

// kGoTo's amount for End: past any frame, so the player takes its last.
inline constexpr std::int64_t kToTheEnd = INT64_MAX;

class StudyKeys {
 public:
  // Reads one byte of port 60h. A command on the press of a key; releases, prefixes and keys
  // that mean nothing here give none. Any command but typing drops a number being typed.
  std::optional<StudyCommand> Feed(std::uint8_t scanCode);
  // The digits typed so far ("" when none), for the status line; a 'g' alone shows as "".
  std::string_view Typed() const { return std::string_view(digits.data(), count); }
  // Whether a number is being typed (after a digit or g).
  bool Typing() const { return typing; }

 private:
  static constexpr std::size_t kMaxDigits = 6;

  std::optional<StudyCommand> Command(StudyAction action, std::int64_t amount = 0);

  bool extended = false;  // the byte before was E0h
  int pauseBytes = 0;     // bytes of the Pause key's E1h sequence still to skip
  bool typing = false;
  std::array<char, kMaxDigits> digits{};
  std::size_t count = 0;
};

}  // namespace platform::study
