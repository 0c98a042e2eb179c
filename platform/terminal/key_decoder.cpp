// The decoder's states: ground (plain bytes), after an Esc, inside a CSI sequence (Esc [),
// inside the Linux console's Esc [ [ function keys, after SS3 (Esc O), and skipping the rest
// of a UTF-8 character that no PC key types. Modifiers in CSI sequences follow xterm: the
// second parameter is 1 + Shift (1) + Alt (2) + Ctrl (4).
#include "platform/terminal/key_decoder.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr int kMaxParameter = 1000;

TerminalKey FunctionKey(int n) {
  return static_cast<TerminalKey>(static_cast<int>(TerminalKey::kF1) + n - 1);
}

// The key of an Esc [ n ~ sequence, or kStop for none.
TerminalKey TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return TerminalKey::kHome;
    case 2:
      return TerminalKey::kInsert;
    case 3:
      return TerminalKey::kDelete;
    case 4:
    case 8:
      return TerminalKey::kEnd;
    case 5:
      return TerminalKey::kPageUp;
    case 6:
      return TerminalKey::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11);
    case 23:
    case 24:
      return FunctionKey(n - 12);
    default:
      return TerminalKey::kStop;
  }
}

// The key of the final byte shared by CSI and SS3 forms (arrows, Home, End, F1-F4), or kStop.
TerminalKey LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return TerminalKey::kUp;
    case 'B':
      return TerminalKey::kDown;
    case 'C':
      return TerminalKey::kRight;
    case 'D':
      return TerminalKey::kLeft;
    case 'H':
      return TerminalKey::kHome;
    case 'F':
      return TerminalKey::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1);
    default:
      return TerminalKey::kStop;
  }
}

std::uint8_t ModifiersOf(int parameter) {
  return parameter >= 2 && parameter <= 16 ? static_cast<std::uint8_t>((parameter - 1) & 7) : 0;
}

}  // namespace

void KeyDecoder::Emit(TerminalKey key, std::uint8_t modifiers, char character) {
  if (queueCount == static_cast<int>(queue.size())) return;
  queue[static_cast<std::size_t>((queueHead + queueCount) % static_cast<int>(queue.size()))] = {
      key, character, modifiers};
  ++queueCount;
}

std::optional<KeyPress> KeyDecoder::Next() {
  if (queueCount == 0) return std::nullopt;
  const KeyPress press = queue[static_cast<std::size_t>(queueHead)];
  queueHead = (queueHead + 1) % static_cast<int>(queue.size());
  --queueCount;
  return press;
}

void KeyDecoder::Ground(std::uint8_t byte, std::uint8_t modifiers) {
  if (byte == 0x03) {
    Emit(TerminalKey::kStop, 0);
  } else if (byte == '\r' || byte == '\n') {
    Emit(TerminalKey::kEnter, modifiers);
  } else if (byte == '\t') {
    Emit(TerminalKey::kTab, modifiers);
  } else if (byte == 0x7F || byte == 0x08) {
    Emit(TerminalKey::kBackspace, modifiers);
  } else if (byte >= 0x01 && byte <= 0x1A) {
    Emit(TerminalKey::kCharacter, modifiers | kCtrl, static_cast<char>('a' + byte - 1));
  } else if (byte >= 0x20 && byte <= 0x7E) {
    Emit(TerminalKey::kCharacter, modifiers, static_cast<char>(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // The lead byte of a character beyond ASCII, which no key of the US keyboard types.
    utf8Remaining = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    state = State::kUtf8;
  }
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t now) {
  lastByte = now;
  switch (state) {
    case State::kGround:
      if (byte == kEscape) {
        state = State::kEscape;
        pendingCount = 0;
      } else {
        Ground(byte, 0);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) == 0x80 && --utf8Remaining > 0) return;
      state = State::kGround;
      if ((byte & 0xC0) != 0x80) Feed(byte, now);  // a broken character: the byte starts anew
      return;
    case State::kEscape:
      if (byte == '[') {
        state = State::kCsi;
        parameters = {};
        parameterCount = 0;
        pending[0] = byte;
        pendingCount = 1;
      } else if (byte == 'O') {
        state = State::kSs3;
        pending[0] = byte;
        pendingCount = 1;
      } else if (byte == kEscape) {
        Emit(TerminalKey::kEsc, 0);  // Esc pressed twice: the first one is complete
      } else {
        state = State::kGround;
        Ground(byte, kAlt);  // Esc before a key: the key with Alt held
      }
      return;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kSs3:
      Sequence(byte);
      return;
  }
}

void KeyDecoder::Sequence(std::uint8_t byte) {
  if (byte == kEscape) {  // a sequence cut short; the new Esc starts over
    state = State::kEscape;
    pendingCount = 0;
    return;
  }
  if (pendingCount < static_cast<int>(pending.size()))
    pending[static_cast<std::size_t>(pendingCount++)] = byte;
  if (state == State::kCsiBracket) {
    state = State::kGround;
    if (byte >= 'A' && byte <= 'E') Emit(FunctionKey(byte - 'A' + 1), 0);
    return;
  }
  if (state == State::kSs3) {
    if (byte >= '0' && byte <= '9') {  // a modifier given before the final byte
      parameters[1] = byte - '0';
      return;
    }
    state = State::kGround;
    const std::uint8_t modifiers = ModifiersOf(parameters[1]);
    parameters = {};
    if (byte == 'M') {
      Emit(TerminalKey::kEnter, modifiers);
    } else if (const TerminalKey key = LetterKey(byte); key != TerminalKey::kStop) {
      Emit(key, modifiers);
    }
    return;
  }
  // CSI: "[" seen; parameters, then a final byte from 40h to 7Eh.
  if (byte == '[' && pendingCount == 2) {
    state = State::kCsiBracket;
  } else if (byte >= '0' && byte <= '9') {
    if (parameterCount == 0) parameterCount = 1;
    int& value = parameters[static_cast<std::size_t>(parameterCount - 1)];
    if (value < kMaxParameter) value = value * 10 + (byte - '0');
  } else if (byte == ';') {
    if (parameterCount == 0) parameterCount = 1;
    if (parameterCount < static_cast<int>(parameters.size())) ++parameterCount;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state = State::kGround;
    FinishCsi(byte);
  } else if (byte < 0x20 || byte > 0x7E) {
    state = State::kGround;  // not a sequence any terminal sends for a key: dropped
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  const std::uint8_t modifiers = ModifiersOf(parameters[1]);
  if (final == '~') {
    if (const TerminalKey key = TildeKey(parameters[0]); key != TerminalKey::kStop)
      Emit(key, modifiers);
  } else if (final == 'Z') {
    Emit(TerminalKey::kTab, kShift);
  } else if (const TerminalKey key = LetterKey(final); key != TerminalKey::kStop) {
    Emit(key, modifiers);
  }
  // Anything else (mouse or focus reports, answers to queries) is no key.
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  if (state == State::kEscape || state == State::kCsi || state == State::kCsiBracket ||
      state == State::kSs3) {
    return lastByte + kEscWaitMicroseconds;
  }
  return std::nullopt;
}

void KeyDecoder::Expire(std::int64_t now) {
  const std::optional<std::int64_t> deadline = Deadline();
  if (!deadline || now < *deadline) return;
  // The Esc was a key of its own; whatever came after it was typed after it.
  Emit(TerminalKey::kEsc, 0);
  state = State::kGround;
  const int count = pendingCount;
  pendingCount = 0;
  for (int i = 0; i < count; ++i) Ground(pending[static_cast<std::size_t>(i)], 0);
}

}  // namespace platform::terminal
