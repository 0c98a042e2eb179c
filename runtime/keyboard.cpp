// The keyboard interrupt's translation, US layout: set-1 scan codes (E0h marks the separate
// cursor and editing keys, E1h the Pause key) become key words of scan code and character
// code, with Shift, Ctrl, Alt, Caps Lock and Num Lock applied as an enhanced BIOS does. The
// characters come from the layout table; the Ctrl and Alt words are the BIOS's own.
#include "runtime/keyboard.h"

#include <iterator>
#include <utility>

#include "runtime/us_layout.h"

namespace runtime {
namespace {

enum class Kind : std::uint8_t {
  kNone,    // stores nothing
  kPlain,   // Shift picks the shifted word
  kLetter,  // Caps Lock inverts Shift
  kKeypad,  // Num Lock inverts Shift; the shifted word is the digit
};

// The words a key stores: alone, with Shift, with Ctrl, with Alt (Alt before Ctrl before
// Shift). 0 stores nothing.
struct KeyRow {
  std::uint8_t scan = 0;
  Kind kind = Kind::kNone;
  std::uint16_t normal = 0, shift = 0, ctrl = 0, alt = 0;
};

constexpr int kTableSize = 0x59;  // scan codes up to F12
using KeyTable = std::array<KeyRow, kTableSize>;

// The Ctrl and Alt words of the keys that type a character without Shift, other than the
// letters; what they type alone and with Shift comes from the US layout.
struct CharacterKeyWords {
  std::uint8_t scan = 0;
  std::uint16_t ctrl = 0, alt = 0;
};

constexpr CharacterKeyWords kCharacterKeyWords[] = {
    {0x01, 0x011B, 0x0100},  // Esc
    {0x02, 0x0000, 0x7800},  // 1 !
    {0x03, 0x0300, 0x7900},  // 2 @ (Ctrl gives NUL)
    {0x04, 0x0000, 0x7A00},  // 3 #
    {0x05, 0x0000, 0x7B00},  // 4 $
    {0x06, 0x0000, 0x7C00},  // 5 %
    {0x07, 0x071E, 0x7D00},  // 6 ^
    {0x08, 0x0000, 0x7E00},  // 7 &
    {0x09, 0x0000, 0x7F00},  // 8 *
    {0x0A, 0x0000, 0x8000},  // 9 (
    {0x0B, 0x0000, 0x8100},  // 0 )
    {0x0C, 0x0C1F, 0x8200},  // - _
    {0x0D, 0x0000, 0x8300},  // = +
    {0x0E, 0x0E7F, 0x0E00},  // Backspace
    {0x0F, 0x9400, 0xA500},  // Tab
    {0x1A, 0x1A1B, 0x1A00},  // [ {
    {0x1B, 0x1B1D, 0x1B00},  // ] }
    {0x1C, 0x1C0A, 0x1C00},  // Enter
    {0x27, 0x0000, 0x2700},  // ; :
    {0x28, 0x0000, 0x2800},  // ' "
    {0x29, 0x0000, 0x2900},  // ` ~
    {0x2B, 0x2B1C, 0x2B00},  // \ |
    {0x33, 0x0000, 0x3300},  // , <
    {0x34, 0x0000, 0x3400},  // . >
    {0x35, 0x0000, 0x3500},  // / ?
    {0x39, 0x3920, 0x3920},  // Space
};

// The keys the layout gives no character: the numeric keypad and F11, F12 (F1..F10 follow a
// rule, below).
constexpr KeyRow kOtherRows[] = {
    {0x37, Kind::kPlain, 0x372A, 0x372A, 0x9600, 0x3700},  // keypad *
    {0x4A, Kind::kPlain, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // keypad -
    {0x4E, Kind::kPlain, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // keypad +
    {0x57, Kind::kPlain, 0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x58, Kind::kPlain, 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    // The numeric keypad: cursor words, digits with Num Lock (or Shift). Alt with a keypad
    // digit stores nothing (the BIOS's Alt+number entry is not modelled).
    {0x47, Kind::kKeypad, 0x4700, 0x4737, 0x7700, 0x0000},  // 7 Home
    {0x48, Kind::kKeypad, 0x4800, 0x4838, 0x8D00, 0x0000},  // 8 Up
    {0x49, Kind::kKeypad, 0x4900, 0x4939, 0x8400, 0x0000},  // 9 PgUp
    {0x4B, Kind::kKeypad, 0x4B00, 0x4B34, 0x7300, 0x0000},  // 4 Left
    {0x4C, Kind::kKeypad, 0x4C00, 0x4C35, 0x8F00, 0x0000},  // 5
    {0x4D, Kind::kKeypad, 0x4D00, 0x4D36, 0x7400, 0x0000},  // 6 Right
    {0x4F, Kind::kKeypad, 0x4F00, 0x4F31, 0x7500, 0x0000},  // 1 End
    {0x50, Kind::kKeypad, 0x5000, 0x5032, 0x9100, 0x0000},  // 2 Down
    {0x51, Kind::kKeypad, 0x5100, 0x5133, 0x7600, 0x0000},  // 3 PgDn
    {0x52, Kind::kKeypad, 0x5200, 0x5230, 0x9200, 0x0000},  // 0 Ins
    {0x53, Kind::kKeypad, 0x5300, 0x532E, 0x9300, 0x0000},  // . Del
};

// Keys after an E0h prefix: the keypad's Enter and /, and the separate cursor and editing
// keys, which store E0h as their character code.
constexpr KeyRow kExtendedRows[] = {
    {0x1C, Kind::kPlain, 0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {0x35, Kind::kPlain, 0xE02F, 0xE02F, 0x9500, 0xA400},  // keypad /
    {0x47, Kind::kPlain, 0x47E0, 0x47E0, 0x77E0, 0x9700},  // Home
    {0x48, Kind::kPlain, 0x48E0, 0x48E0, 0x8DE0, 0x9800},  // Up
    {0x49, Kind::kPlain, 0x49E0, 0x49E0, 0x84E0, 0x9900},  // PgUp
    {0x4B, Kind::kPlain, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {0x4D, Kind::kPlain, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {0x4F, Kind::kPlain, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // End
    {0x50, Kind::kPlain, 0x50E0, 0x50E0, 0x91E0, 0xA000},  // Down
    {0x51, Kind::kPlain, 0x51E0, 0x51E0, 0x76E0, 0xA100},  // PgDn
    {0x52, Kind::kPlain, 0x52E0, 0x52E0, 0x92E0, 0xA200},  // Ins
    {0x53, Kind::kPlain, 0x53E0, 0x53E0, 0x93E0, 0xA300},  // Del
};

constexpr std::uint16_t Word(int scan, int character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

constexpr bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

constexpr const CharacterKeyWords* FindCharacterKeyWords(std::uint8_t scan) {
  for (const CharacterKeyWords& words : kCharacterKeyWords) {
    if (words.scan == scan) return &words;
  }
  return nullptr;
}

// Every key the layout gives a character, letters aside, has its Ctrl and Alt words above,
// and no row there is for another key.
constexpr bool CharacterKeysMatchTheLayout() {
  std::size_t characterKeys = 0;
  for (const LayoutKey& key : kUsLayout) {
    if (key.extended || key.normal == 0 || IsLetter(key.normal)) continue;
    if (FindCharacterKeyWords(key.scanCode) == nullptr) return false;
    ++characterKeys;
  }
  return characterKeys == std::size(kCharacterKeyWords);
}
static_assert(CharacterKeysMatchTheLayout());

constexpr KeyTable MainTable() {
  KeyTable table{};
  for (const KeyRow& row : kOtherRows) table[row.scan] = row;
  // The keys that type characters: alone and with Shift as the layout has them. Letters are
  // inverted by Caps Lock; Ctrl gives 1..26 and Alt the scan code alone.
  for (const LayoutKey& key : kUsLayout) {
    if (key.extended || key.normal == 0) continue;
    const std::uint8_t scan = key.scanCode;
    KeyRow row{scan, Kind::kPlain, Word(scan, key.normal), Word(scan, key.shifted), 0, 0};
    if (IsLetter(key.normal)) {
      row.kind = Kind::kLetter;
      row.ctrl = Word(scan, key.normal - 'a' + 1);
      row.alt = Word(scan, 0);
    } else {
      row.ctrl = FindCharacterKeyWords(scan)->ctrl;
      row.alt = FindCharacterKeyWords(scan)->alt;
    }
    table[scan] = row;
  }
  // F1..F10: each shift state has its own run of scan codes.
  for (int i = 0; i < 10; ++i) {
    const int scan = 0x3B + i;
    table[scan] = {static_cast<std::uint8_t>(scan),
                   Kind::kPlain,
                   Word(scan, 0),
                   Word(0x54 + i, 0),
                   Word(0x5E + i, 0),
                   Word(0x68 + i, 0)};
  }
  return table;
}

constexpr KeyTable ExtendedTable() {
  KeyTable table{};
  for (const KeyRow& row : kExtendedRows) table[row.scan] = row;
  return table;
}

constexpr KeyTable kMainTable = MainTable();
constexpr KeyTable kExtendedTable = ExtendedTable();

constexpr std::uint8_t kNumLockKey = 0x45;
constexpr std::uint8_t kScrollLockKey = 0x46;  // Break with Ctrl (after E0h on enhanced keyboards)

}  // namespace

void Keyboard::ReceiveScanCode(std::uint8_t code) {
  if (pausePrefixBytes > 0) {
    --pausePrefixBytes;
    return;
  }
  if (code == 0xE1) {
    // Pause sends E1 1D 45 and E1 9D C5: each E1h announces two bytes that are not keys.
    pausePrefixBytes = 2;
    extendedPrefix = false;
    return;
  }
  if (code == 0xE0) {
    extendedPrefix = true;
    return;
  }
  if (TakeBreakKey(code)) return;
  const bool extended = std::exchange(extendedPrefix, false);
  const bool released = (code & 0x80) != 0;
  const auto key = static_cast<std::uint8_t>(code & 0x7F);
  if (TrackModifier(key, extended, released) || released) return;
  if (const std::uint16_t word = Translate(key, extended)) Store(word);
}

bool Keyboard::TakeBreakKey(std::uint8_t code) {
  if (pausePrefixBytes > 0 || !(leftCtrl || rightCtrl)) return false;
  const bool isBreak = code == kScrollLockKey;
  const bool isNumLock = code == kNumLockKey && !extendedPrefix;
  if (!isBreak && !isNumLock) return false;
  extendedPrefix = false;
  return true;
}

bool Keyboard::TrackModifier(std::uint8_t key, bool extended, bool released) {
  switch (key) {
    case 0x2A:  // left Shift; after E0h a keyboard's own "fake" Shift around cursor keys
      if (!extended) leftShift = !released;
      return true;
    case 0x36:
      if (!extended) rightShift = !released;
      return true;
    case 0x1D:
      (extended ? rightCtrl : leftCtrl) = !released;
      return true;
    case 0x38:
      (extended ? rightAlt : leftAlt) = !released;
      return true;
    case 0x3A:
      if (!released && !capsLockDown) capsLock = !capsLock;
      capsLockDown = !released;
      return true;
    case kNumLockKey:
      if (!released && !numLockDown) numLock = !numLock;
      numLockDown = !released;
      return true;
    case kScrollLockKey:  // its lock state has no use here
      return true;
    default:
      return false;
  }
}

std::uint16_t Keyboard::Translate(std::uint8_t key, bool extended) const {
  if (key >= kTableSize) return 0;
  const KeyRow& row = (extended ? kExtendedTable : kMainTable)[key];
  if (row.kind == Kind::kNone) return 0;
  if (leftAlt || rightAlt) return row.alt;
  if (leftCtrl || rightCtrl) return row.ctrl;
  bool shifted = leftShift || rightShift;
  if ((row.kind == Kind::kLetter && capsLock) || (row.kind == Kind::kKeypad && numLock))
    shifted = !shifted;
  return shifted ? row.shift : row.normal;
}

void Keyboard::Store(std::uint16_t key) {
  if (count == kCapacity) return;
  buffer[(head + count) % kCapacity] = key;
  ++count;
}

std::optional<std::uint16_t> Keyboard::PeekKey() const {
  if (count == 0) return std::nullopt;
  return buffer[head];
}

std::optional<std::uint16_t> Keyboard::ReadKey() {
  if (count == 0) return std::nullopt;
  const std::uint16_t key = buffer[head];
  head = (head + 1) % kCapacity;
  --count;
  return key;
}

void Keyboard::Flush() { head = count = 0; }

}  // namespace runtime
