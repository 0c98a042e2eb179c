// KeyboardEvent.code -> set-1 scan codes. Letter and digit keys are named for the character
// they type, the other keys of the layout table by a small table of the page's names; the
// keypad and the lock keys, which the layout leaves to the BIOS keyboard, have their codes here.
#include "platform/web/web_keymap.h"

#include <array>
#include <cstdint>

#include "runtime/us_layout.h"

namespace platform::web {
namespace {

constexpr std::uint8_t kExtendedPrefix = 0xE0;
constexpr std::uint8_t kReleaseBit = 0x80;
// Pause, without Ctrl: the one key that sends E1h; it has no release code.
constexpr std::array<std::uint8_t, 6> kPauseSequence = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

// A page key of the layout table: by the character it types unshifted, or by its name there.
struct LayoutCode {
  std::string_view code;
  char character = 0;
  std::string_view name;
};

// clang-format off
constexpr LayoutCode kLayoutCodes[] = {
    {"Minus", '-', ""},        {"Equal", '=', ""},         {"BracketLeft", '[', ""},
    {"BracketRight", ']', ""}, {"Semicolon", ';', ""},     {"Quote", '\'', ""},
    {"Backquote", '`', ""},    {"Backslash", '\\', ""},    {"Comma", ',', ""},
    {"Period", '.', ""},       {"Slash", '/', ""},         {"Escape", 0, "Esc"},
    {"Enter", 0, "Enter"},     {"Space", 0, "Space"},      {"Tab", 0, "Tab"},
    {"Backspace", 0, "Backspace"},
    {"F1", 0, "F1"},           {"F2", 0, "F2"},            {"F3", 0, "F3"},
    {"F4", 0, "F4"},           {"F5", 0, "F5"},            {"F6", 0, "F6"},
    {"F7", 0, "F7"},           {"F8", 0, "F8"},            {"F9", 0, "F9"},
    {"F10", 0, "F10"},         {"F11", 0, "F11"},          {"F12", 0, "F12"},
    {"ArrowUp", 0, "Up"},      {"ArrowDown", 0, "Down"},   {"ArrowLeft", 0, "Left"},
    {"ArrowRight", 0, "Right"}, {"Home", 0, "Home"},       {"End", 0, "End"},
    {"PageUp", 0, "PgUp"},     {"PageDown", 0, "PgDn"},    {"Insert", 0, "Ins"},
    {"Delete", 0, "Del"},      {"ShiftLeft", 0, "LShift"}, {"ShiftRight", 0, "RShift"},
    {"ControlLeft", 0, "LCtrl"}, {"ControlRight", 0, "RCtrl"}, {"AltLeft", 0, "LAlt"},
    {"AltRight", 0, "RAlt"},
};
// clang-format on

// The keys outside the layout table.
struct DirectCode {
  std::string_view code;
  std::uint8_t scanCode = 0;
  bool extended = false;
};

// clang-format off
constexpr DirectCode kDirectCodes[] = {
    {"CapsLock", 0x3A},       {"NumLock", 0x45},        {"ScrollLock", 0x46},
    {"Numpad7", 0x47},        {"Numpad8", 0x48},        {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A}, {"Numpad4", 0x4B},        {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},        {"NumpadAdd", 0x4E},      {"Numpad1", 0x4F},
    {"Numpad2", 0x50},        {"Numpad3", 0x51},        {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},  {"NumpadMultiply", 0x37}, {"NumpadEnter", 0x1C, true},
    {"NumpadDivide", 0x35, true},
};
// clang-format on

// The layout key of a code; nullptr for codes outside the layout.
const runtime::LayoutKey* LayoutKeyOf(std::string_view code) {
  // "KeyA".."KeyZ" and "Digit0".."Digit9" type their letter (lower case) or digit.
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return runtime::FindKeyForCharacter(static_cast<char>(code[3] - 'A' + 'a')).key;
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return runtime::FindKeyForCharacter(code[5]).key;
  }
  for (const LayoutCode& entry : kLayoutCodes) {
    if (entry.code != code) continue;
    return entry.character != 0 ? runtime::FindKeyForCharacter(entry.character).key
                                : runtime::FindKeyByName(entry.name);
  }
  return nullptr;
}

}  // namespace

ScanBytes ScanCodesForKeyCode(std::string_view code, bool pressed) {
  ScanBytes result;
  if (code == "Pause") {
    if (pressed) {
      result.bytes = kPauseSequence;
      result.count = static_cast<int>(kPauseSequence.size());
    }
    return result;
  }
  std::uint8_t scanCode = 0;
  bool extended = false;
  if (const runtime::LayoutKey* key = LayoutKeyOf(code)) {
    scanCode = key->scanCode;
    extended = key->extended;
  } else {
    for (const DirectCode& entry : kDirectCodes) {
      if (entry.code != code) continue;
      scanCode = entry.scanCode;
      extended = entry.extended;
    }
  }
  if (scanCode == 0) return result;
  if (extended) result.bytes[result.count++] = kExtendedPrefix;
  result.bytes[result.count++] =
      pressed ? scanCode : static_cast<std::uint8_t>(scanCode | kReleaseBit);
  return result;
}

}  // namespace platform::web
