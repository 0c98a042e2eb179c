// Keys from a terminal in raw mode: single bytes and the escape sequences that terminals send
// for the keys without a character of their own. A sequence may arrive split over several
// reads; an Esc with nothing after it is the Esc key once a short wait has passed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform::terminal {

enum class TerminalKey : std::uint8_t {
  kCharacter,  // a printable ASCII character
  kEsc,
  kEnter,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,  // kF1 + n is F(n + 1), up to kF12
  kF12 = kF1 + 11,
  kStop,  // Ctrl+C: the user asks the program to stop
};

// Modifier bits of a KeyPress.
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;

struct KeyPress {
  TerminalKey key = TerminalKey::kCharacter;
  char character = 0;  // for kCharacter; a letter given with kCtrl is lower case
  std::uint8_t modifiers = 0;
  bool operator==(const KeyPress&) const = default;
};

class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence, from the last byte received.
  static constexpr std::int64_t kEscWaitMicroseconds = 50'000;

  // One byte read from the terminal at `now` (microseconds).
  void Feed(std::uint8_t byte, std::int64_t now);
  // Decides a waiting Esc (or an unfinished sequence, whose bytes are then taken as typed)
  // when nothing followed it in time.
  void Expire(std::int64_t now);
  // When Expire has something to decide: the time it should be called at.
  std::optional<std::int64_t> Deadline() const;

  // The decoded keys, oldest first. Keys beyond a small queue's room are dropped.
  std::optional<KeyPress> Next();

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kCsiBracket, kSs3, kUtf8 };

  void Ground(std::uint8_t byte, std::uint8_t modifiers);
  void Sequence(std::uint8_t byte);
  void FinishCsi(std::uint8_t final);
  void Emit(TerminalKey key, std::uint8_t modifiers, char character = 0);

  State state = State::kGround;
  std::int64_t lastByte = 0;
  int utf8Remaining = 0;
  // The bytes of the sequence after its Esc, kept to be replayed when it times out.
  std::array<std::uint8_t, 16> pending{};
  int pendingCount = 0;
  // Up to two numeric parameters of a CSI sequence.
  std::array<int, 2> parameters{};
  int parameterCount = 0;

  std::array<KeyPress, 32> queue{};
  int queueHead = 0;
  int queueCount = 0;
};

}  // namespace platform::terminal
