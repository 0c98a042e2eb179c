// The 101-key US keyboard: one table that ties each key's set-1 scan code to its name and to
// the characters it types without and with Shift. The BIOS keyboard takes its characters from
// it, scripted keys and a terminal's key decoder look keys up in it by character or by name,
// and the help text lists its names. The numeric keypad and the lock keys are the BIOS
// keyboard's own business and are not here.
#pragma once

#include <cstdint>
#include <string_view>

namespace runtime {

struct LayoutKey {
  // The key's name for scripts and help ("Esc", "F1", "Up", "LShift"); empty for the keys that
  // are named by the character they type.
  std::string_view name;
  std::uint8_t scanCode = 0;  // the make code; its release is scanCode | 80h
  bool extended = false;      // sent after an E0h prefix
  char normal = 0;            // the character typed without Shift; 0 for none
  char shifted = 0;           // with Shift; 0 for none
};

// The keys in the order the help text lists their names: name, make code, extended, the
// characters without and with Shift.
// clang-format off
inline constexpr LayoutKey kUsLayout[] = {
    // Digit row.
    {"", 0x02, false, '1', '!'}, {"", 0x03, false, '2', '@'},
    {"", 0x04, false, '3', '#'}, {"", 0x05, false, '4', '$'},
    {"", 0x06, false, '5', '%'}, {"", 0x07, false, '6', '^'},
    {"", 0x08, false, '7', '&'}, {"", 0x09, false, '8', '*'},
    {"", 0x0A, false, '9', '('}, {"", 0x0B, false, '0', ')'},
    {"", 0x0C, false, '-', '_'}, {"", 0x0D, false, '=', '+'},
    // Q row.
    {"", 0x10, false, 'q', 'Q'}, {"", 0x11, false, 'w', 'W'},
    {"", 0x12, false, 'e', 'E'}, {"", 0x13, false, 'r', 'R'},
    {"", 0x14, false, 't', 'T'}, {"", 0x15, false, 'y', 'Y'},
    {"", 0x16, false, 'u', 'U'}, {"", 0x17, false, 'i', 'I'},
    {"", 0x18, false, 'o', 'O'}, {"", 0x19, false, 'p', 'P'},
    {"", 0x1A, false, '[', '{'}, {"", 0x1B, false, ']', '}'},
    // A row, with ` beside it.
    {"", 0x1E, false, 'a', 'A'}, {"", 0x1F, false, 's', 'S'},
    {"", 0x20, false, 'd', 'D'}, {"", 0x21, false, 'f', 'F'},
    {"", 0x22, false, 'g', 'G'}, {"", 0x23, false, 'h', 'H'},
    {"", 0x24, false, 'j', 'J'}, {"", 0x25, false, 'k', 'K'},
    {"", 0x26, false, 'l', 'L'}, {"", 0x27, false, ';', ':'},
    {"", 0x28, false, '\'', '"'}, {"", 0x29, false, '`', '~'},
    // Z row, with \ before it.
    {"", 0x2B, false, '\\', '|'}, {"", 0x2C, false, 'z', 'Z'},
    {"", 0x2D, false, 'x', 'X'}, {"", 0x2E, false, 'c', 'C'},
    {"", 0x2F, false, 'v', 'V'}, {"", 0x30, false, 'b', 'B'},
    {"", 0x31, false, 'n', 'N'}, {"", 0x32, false, 'm', 'M'},
    {"", 0x33, false, ',', '<'}, {"", 0x34, false, '.', '>'},
    {"", 0x35, false, '/', '?'},
    // Named keys that type a character (a control character for all but Space). Shift+Tab
    // types none.
    {"Esc", 0x01, false, '\x1B', '\x1B'}, {"Enter", 0x1C, false, '\r', '\r'},
    {"Space", 0x39, false, ' ', ' '}, {"Tab", 0x0F, false, '\t', 0},
    {"Backspace", 0x0E, false, '\b', '\b'},
    // Function keys.
    {"F1", 0x3B, false, 0, 0}, {"F2", 0x3C, false, 0, 0}, {"F3", 0x3D, false, 0, 0},
    {"F4", 0x3E, false, 0, 0}, {"F5", 0x3F, false, 0, 0}, {"F6", 0x40, false, 0, 0},
    {"F7", 0x41, false, 0, 0}, {"F8", 0x42, false, 0, 0}, {"F9", 0x43, false, 0, 0},
    {"F10", 0x44, false, 0, 0}, {"F11", 0x57, false, 0, 0}, {"F12", 0x58, false, 0, 0},
    // The separate cursor and editing keys.
    {"Up", 0x48, true, 0, 0}, {"Down", 0x50, true, 0, 0},
    {"Left", 0x4B, true, 0, 0}, {"Right", 0x4D, true, 0, 0},
    {"Home", 0x47, true, 0, 0}, {"End", 0x4F, true, 0, 0},
    {"PgUp", 0x49, true, 0, 0}, {"PgDn", 0x51, true, 0, 0},
    {"Ins", 0x52, true, 0, 0}, {"Del", 0x53, true, 0, 0},
    // Modifiers.
    {"LShift", 0x2A, false, 0, 0}, {"RShift", 0x36, false, 0, 0},
    {"LCtrl", 0x1D, false, 0, 0}, {"RCtrl", 0x1D, true, 0, 0},
    {"LAlt", 0x38, false, 0, 0}, {"RAlt", 0x38, true, 0, 0},
};
// clang-format on

// The key that types `character`, and whether Shift is held for it; key is nullptr when no
// key of the table types it. A key that types it unshifted wins, so ' ' is Space and '*' is
// Shift+8.
struct Keystroke {
  const LayoutKey* key = nullptr;
  bool shift = false;
};

constexpr Keystroke FindKeyForCharacter(char character) {
  if (character == 0) return {};
  for (const LayoutKey& key : kUsLayout) {
    if (key.normal == character) return {&key, false};
  }
  for (const LayoutKey& key : kUsLayout) {
    if (key.shifted == character) return {&key, true};
  }
  return {};
}

// The key of this name (exact, case included); nullptr when there is none.
constexpr const LayoutKey* FindKeyByName(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const LayoutKey& key : kUsLayout) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// The key that sends this make code (after E0h when `extended`); nullptr when none does.
constexpr const LayoutKey* FindKeyByScanCode(std::uint8_t scanCode, bool extended) {
  for (const LayoutKey& key : kUsLayout) {
    if (key.scanCode == scanCode && key.extended == extended) return &key;
  }
  return nullptr;
}

// A slip in the table (a scan code or a name twice) fails the build.
constexpr bool EachScanCodeAndNameOnce() {
  for (const LayoutKey& key : kUsLayout) {
    if (FindKeyByScanCode(key.scanCode, key.extended) != &key) return false;
    if (!key.name.empty() && FindKeyByName(key.name) != &key) return false;
  }
  return true;
}
static_assert(EachScanCodeAndNameOnce());

}  // namespace runtime
