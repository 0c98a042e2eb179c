// Keys through the one US layout table, by character or by name; the modifiers are pressed
// around a key as the left Shift, Ctrl and Alt, and released in the reverse order.
#include "platform/terminal/key_scan_codes.h"

#include <iterator>

#include "runtime/us_layout.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kExtendedPrefix = 0xE0;
constexpr std::uint8_t kRelease = 0x80;

// The layout's name of each key of TerminalKey from kEsc on.
constexpr std::string_view kKeyNames[] = {
    "Esc", "Enter", "Tab",  "Backspace", "Up",  "Down", "Left", "Right", "Home",
    "End", "PgUp",  "PgDn", "Ins",       "Del", "F1",   "F2",   "F3",    "F4",
    "F5",  "F6",    "F7",   "F8",        "F9",  "F10",  "F11",  "F12"};
static_assert(std::size(kKeyNames) ==
              static_cast<std::size_t>(static_cast<int>(TerminalKey::kF12) -
                                       static_cast<int>(TerminalKey::kEsc) + 1));

void Put(KeyScanCodes& codes, const runtime::LayoutKey& key, bool release) {
  if (key.extended) codes.bytes[static_cast<std::size_t>(codes.count++)] = kExtendedPrefix;
  const auto code = release ? static_cast<std::uint8_t>(key.scanCode | kRelease) : key.scanCode;
  codes.bytes[static_cast<std::size_t>(codes.count++)] = code;
}

}  // namespace

KeyScanCodes ScanCodesOf(const KeyPress& press) {
  KeyScanCodes result;
  const runtime::LayoutKey* key = nullptr;
  bool shift = (press.modifiers & kShift) != 0;
  if (press.key == TerminalKey::kCharacter) {
    const runtime::Keystroke stroke = runtime::FindKeyForCharacter(press.character);
    key = stroke.key;
    shift = stroke.shift;  // a character's Shift is the layout's
  } else if (press.key != TerminalKey::kStop) {
    key = runtime::FindKeyByName(kKeyNames[static_cast<std::size_t>(
        static_cast<int>(press.key) - static_cast<int>(TerminalKey::kEsc))]);
  }
  if (key == nullptr) return result;

  const runtime::LayoutKey* held[3] = {};
  int heldCount = 0;
  if ((press.modifiers & kCtrl) != 0) held[heldCount++] = runtime::FindKeyByName("LCtrl");
  if ((press.modifiers & kAlt) != 0) held[heldCount++] = runtime::FindKeyByName("LAlt");
  if (shift) held[heldCount++] = runtime::FindKeyByName("LShift");
  for (int i = 0; i < heldCount; ++i) Put(result, *held[i], false);
  Put(result, *key, false);
  Put(result, *key, true);
  for (int i = heldCount - 1; i >= 0; --i) Put(result, *held[i], true);
  return result;
}

}  // namespace platform::terminal
