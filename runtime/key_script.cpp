// Parsing "KEY@WHEN" into the scan code bytes a US keyboard sends for a press and release of
// the key, and the moment of the run at which the keyboard receives them.
#include "runtime/key_script.h"

#include <charconv>
#include <iterator>

namespace runtime {
namespace {

constexpr std::uint8_t kExtended = 0xE0;
constexpr std::uint8_t kRelease = 0x80;
constexpr std::uint8_t kLeftShift = 0x2A;
constexpr std::uint8_t kLeftCtrl = 0x1D;

struct NamedKey {
  std::string_view name;
  std::uint8_t scan;
  bool extended;
};

constexpr NamedKey kNamedKeys[] = {
    {"Esc", 0x01, false},   {"Enter", 0x1C, false}, {"Space", 0x39, false}, {"Tab", 0x0F, false},
    {"Backspace", 0x0E, false},
    {"F1", 0x3B, false},    {"F2", 0x3C, false},    {"F3", 0x3D, false},    {"F4", 0x3E, false},
    {"F5", 0x3F, false},    {"F6", 0x40, false},    {"F7", 0x41, false},    {"F8", 0x42, false},
    {"F9", 0x43, false},    {"F10", 0x44, false},   {"F11", 0x57, false},   {"F12", 0x58, false},
    {"Up", 0x48, true},     {"Down", 0x50, true},   {"Left", 0x4B, true},   {"Right", 0x4D, true},
    {"Home", 0x47, true},   {"End", 0x4F, true},    {"PgUp", 0x49, true},   {"PgDn", 0x51, true},
    {"Ins", 0x52, true},    {"Del", 0x53, true},
    {"LShift", 0x2A, false}, {"RShift", 0x36, false}, {"LCtrl", 0x1D, false}, {"RCtrl", 0x1D, true},
    {"LAlt", 0x38, false},  {"RAlt", 0x38, true},
};

// US layout: the characters of each scan code, unshifted and with Shift.
constexpr std::string_view kUnshifted = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./";
constexpr std::string_view kShifted = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
constexpr std::uint8_t kCharacterScans[] = {
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,  // digit row
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,  // Q row
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,  // A row and `
    0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,        // \ and Z row
};
static_assert(std::size(kCharacterScans) == kUnshifted.size() && kUnshifted.size() == kShifted.size());

void AddKey(std::vector<std::uint8_t>& presses, std::vector<std::uint8_t>& releases, std::uint8_t scan,
            bool extended) {
  if (extended) presses.push_back(kExtended);
  presses.push_back(scan);
  // Releases come in the reverse order of the presses.
  releases.insert(releases.begin(), static_cast<std::uint8_t>(scan | kRelease));
  if (extended) releases.insert(releases.begin(), kExtended);
}

// The press and release bytes of KEY; false when KEY is not a key.
bool ScanCodesOf(std::string_view key, std::vector<std::uint8_t>& codes) {
  std::vector<std::uint8_t> presses, releases;
  if (key.size() == 1) {
    const char c = key[0];
    if (c == ' ') {
      AddKey(presses, releases, 0x39, false);
    } else if (const auto plain = kUnshifted.find(c); plain != std::string_view::npos) {
      AddKey(presses, releases, kCharacterScans[plain], false);
    } else if (const auto shifted = kShifted.find(c); shifted != std::string_view::npos) {
      AddKey(presses, releases, kLeftShift, false);
      AddKey(presses, releases, kCharacterScans[shifted], false);
    } else {
      return false;
    }
  } else if (key == "CtrlBreak") {
    // As a real keyboard sends Break: E0 46, here with the left Ctrl held around it.
    AddKey(presses, releases, kLeftCtrl, false);
    AddKey(presses, releases, 0x46, true);
  } else {
    const NamedKey* found = nullptr;
    for (const NamedKey& named : kNamedKeys) {
      if (named.name == key) found = &named;
    }
    if (found == nullptr) return false;
    AddKey(presses, releases, found->scan, found->extended);
  }
  codes = std::move(presses);
  codes.insert(codes.end(), releases.begin(), releases.end());
  return true;
}

// A whole decimal number of at least `low`; false for anything else, an overflow included.
bool ParseCount(std::string_view text, std::int64_t low, std::int64_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && text[0] != '-' && value >= low;
}

}  // namespace

std::optional<ScriptedKey> ParseScriptedKey(std::string_view text) {
  // The last '@' separates, so that '@' itself can be the key ("@@f3").
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view key = text.substr(0, at), when = text.substr(at + 1);

  ScriptedKey scripted;
  scripted.text = std::string(key);
  if (!ScanCodesOf(key, scripted.scanCodes)) return std::nullopt;
  if (when == "title") {
    scripted.when = ScriptedKey::When::kTitle;
  } else if (!when.empty() && when[0] == 't' && ParseCount(when.substr(1), 0, scripted.at)) {
    scripted.when = ScriptedKey::When::kPauseTick;
  } else if (!when.empty() && when[0] == 'f' && ParseCount(when.substr(1), 1, scripted.at)) {
    scripted.when = ScriptedKey::When::kFrame;
  } else {
    return std::nullopt;
  }
  return scripted;
}

}  // namespace runtime
