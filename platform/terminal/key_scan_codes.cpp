// Keys through the US layout of the scripted key presses, worked out once for every printable
// character and named key; the modifiers are added around a key as the left Shift, Ctrl and Alt.
#include "platform/terminal/key_scan_codes.h"

#include <string>
#include <vector>

#include "platform/display/key_script.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kRelease = 0x80;
constexpr std::uint8_t kLeftShift = 0x2A;
constexpr std::uint8_t kLeftCtrl = 0x1D;
constexpr std::uint8_t kLeftAlt = 0x38;

// The layout's name of each key of TerminalKey from kEsc on.
constexpr const char* kKeyNames[] = {"Esc",  "Enter", "Tab",  "Backspace", "Up",  "Down", "Left",
                                     "Right", "Home", "End",  "PgUp",      "PgDn", "Ins", "Del",
                                     "F1",   "F2",    "F3",   "F4",        "F5",  "F6",   "F7",
                                     "F8",   "F9",    "F10",  "F11",       "F12"};
constexpr int kNamedKeys = static_cast<int>(std::size(kKeyNames));
static_assert(kNamedKeys == static_cast<int>(TerminalKey::kF12) - static_cast<int>(TerminalKey::kEsc) + 1);

struct Layout {
  std::array<std::vector<std::uint8_t>, 128> characters;
  std::array<std::vector<std::uint8_t>, kNamedKeys> named;
};

std::vector<std::uint8_t> Bytes(const std::string& key) {
  const auto scripted = platform::ParseScriptedKey(key + "@title");
  return scripted ? scripted->scanCodes : std::vector<std::uint8_t>{};
}

const Layout& TheLayout() {
  static const Layout layout = [] {
    Layout built;
    for (int c = 0x20; c < 0x7F; ++c) built.characters[static_cast<std::size_t>(c)] = Bytes(std::string(1, static_cast<char>(c)));
    for (int k = 0; k < kNamedKeys; ++k) built.named[static_cast<std::size_t>(k)] = Bytes(kKeyNames[k]);
    return built;
  }();
  return layout;
}

}  // namespace

KeyScanCodes ScanCodesOf(const KeyPress& press) {
  KeyScanCodes result;
  const Layout& layout = TheLayout();
  const std::vector<std::uint8_t>* key = nullptr;
  if (press.key == TerminalKey::kCharacter) {
    const auto c = static_cast<unsigned char>(press.character);
    if (c < layout.characters.size()) key = &layout.characters[c];
  } else if (press.key != TerminalKey::kStop) {
    key = &layout.named[static_cast<std::size_t>(static_cast<int>(press.key) - static_cast<int>(TerminalKey::kEsc))];
  }
  if (key == nullptr || key->empty()) return result;

  // A character's own Shift comes from the layout; Shift for other keys is added here.
  const bool shift = (press.modifiers & kShift) != 0 && press.key != TerminalKey::kCharacter;
  std::array<std::uint8_t, 3> held{};
  int heldCount = 0;
  if ((press.modifiers & kCtrl) != 0) held[static_cast<std::size_t>(heldCount++)] = kLeftCtrl;
  if ((press.modifiers & kAlt) != 0) held[static_cast<std::size_t>(heldCount++)] = kLeftAlt;
  if (shift) held[static_cast<std::size_t>(heldCount++)] = kLeftShift;
  const auto put = [&result](std::uint8_t byte) {
    result.bytes[static_cast<std::size_t>(result.count++)] = byte;
  };
  for (int i = 0; i < heldCount; ++i) put(held[static_cast<std::size_t>(i)]);
  for (const std::uint8_t byte : *key) put(byte);
  for (int i = heldCount - 1; i >= 0; --i) put(static_cast<std::uint8_t>(held[static_cast<std::size_t>(i)] | kRelease));
  return result;
}

}  // namespace platform::terminal
