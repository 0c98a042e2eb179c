// Parsing "KEY@WHEN" into the scan code bytes a US keyboard sends for a press and release of
// the key, and pressing the keys at their moments.
#include "platform/key_script.h"

#include <charconv>

#include "runtime/us_layout.h"

namespace platform {
namespace {

constexpr std::uint8_t kExtended = 0xE0;
constexpr std::uint8_t kRelease = 0x80;
constexpr std::uint8_t kBreak = 0x46;  // sent after E0h, with Ctrl held
constexpr std::string_view kCtrlBreak = "CtrlBreak";

void AddKey(std::vector<std::uint8_t>& presses, std::vector<std::uint8_t>& releases,
            std::uint8_t scan, bool extended) {
  if (extended) presses.push_back(kExtended);
  presses.push_back(scan);
  // Releases come in the reverse order of the presses.
  releases.insert(releases.begin(), static_cast<std::uint8_t>(scan | kRelease));
  if (extended) releases.insert(releases.begin(), kExtended);
}

void AddKey(std::vector<std::uint8_t>& presses, std::vector<std::uint8_t>& releases,
            const runtime::LayoutKey& key) {
  AddKey(presses, releases, key.scanCode, key.extended);
}

// The press and release bytes of KEY; false when KEY is not a key.
bool ScanCodesOf(std::string_view key, std::vector<std::uint8_t>& codes) {
  std::vector<std::uint8_t> presses, releases;
  if (key.size() == 1) {
    const char c = key[0];
    if (c < ' ' || c > '~') return false;  // printable ASCII only
    const runtime::Keystroke stroke = runtime::FindKeyForCharacter(c);
    if (stroke.key == nullptr) return false;
    if (stroke.shift) AddKey(presses, releases, *runtime::FindKeyByName("LShift"));
    AddKey(presses, releases, *stroke.key);
  } else if (key == kCtrlBreak) {
    // As a real keyboard sends Break: E0 46, here with the left Ctrl held around it.
    AddKey(presses, releases, *runtime::FindKeyByName("LCtrl"));
    AddKey(presses, releases, kBreak, true);
  } else if (const runtime::LayoutKey* named = runtime::FindKeyByName(key)) {
    AddKey(presses, releases, *named);
  } else {
    return false;
  }
  codes = std::move(presses);
  codes.insert(codes.end(), releases.begin(), releases.end());
  return true;
}

// A decimal number without a sign or a leading zero, of at least `low`; false for anything
// else, an overflow included.
bool ParseCount(std::string_view text, std::int64_t low, std::int64_t& value) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && text[0] != '-' && value >= low;
}

}  // namespace

std::optional<RunMoment> ParseMoment(std::string_view text) {
  RunMoment moment;
  if (text == "title") return moment;
  if (text.starts_with('t') && ParseCount(text.substr(1), 0, moment.at)) {
    moment.when = RunMoment::When::kPauseTick;
    return moment;
  }
  if (text.starts_with('f') && ParseCount(text.substr(1), 1, moment.at)) {
    moment.when = RunMoment::When::kFrame;
    return moment;
  }
  return std::nullopt;
}

std::optional<ScriptedKey> ParseScriptedKey(std::string_view text) {
  // The last '@' separates, so that '@' itself can be the key ("@@f3").
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const auto moment = ParseMoment(text.substr(at + 1));
  ScriptedKey scripted;
  scripted.text = std::string(text.substr(0, at));
  if (!moment || !ScanCodesOf(scripted.text, scripted.scanCodes)) return std::nullopt;
  static_cast<RunMoment&>(scripted) = *moment;
  return scripted;
}

std::vector<std::string_view> ScriptedKeyNames() {
  std::vector<std::string_view> names;
  for (const runtime::LayoutKey& key : runtime::kUsLayout) {
    if (!key.name.empty()) names.push_back(key.name);
  }
  names.push_back(kCtrlBreak);
  return names;
}

KeyScript::KeyScript(Display& display, std::vector<ScriptedKey> scriptedKeys)
    : inner(display), keys(std::move(scriptedKeys)), pressed(keys.size(), false) {}

void KeyScript::Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
                        runtime::PaletteView palette) {
  switch (progress.moment) {
    case runtime::Moment::kTitlePause:
      if (++titlePauses == 1) Queue(ScriptedKey::When::kTitle, 0);
      break;
    case runtime::Moment::kPauseWait:
      if (titlePauses == 1) Queue(ScriptedKey::When::kPauseTick, progress.pauseTicks);
      break;
    case runtime::Moment::kKeyPoll:
      Queue(ScriptedKey::When::kFrame, progress.framesPolled);
      break;
    case runtime::Moment::kPrompt:
      break;
  }
  inner.Present(progress, framebuffer, palette);
}

void KeyScript::Queue(ScriptedKey::When when, std::int64_t upTo) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (pressed[i] || keys[i].when != when || keys[i].at > upTo) continue;
    pressed[i] = true;
    waiting.insert(waiting.end(), keys[i].scanCodes.begin(), keys[i].scanCodes.end());
  }
}

std::optional<std::uint8_t> KeyScript::NextScanCode() {
  if (const auto own = inner.NextScanCode()) return own;
  if (next == waiting.size()) return std::nullopt;
  const std::uint8_t code = waiting[next++];
  if (next == waiting.size()) {
    waiting.clear();
    next = 0;
  }
  return code;
}

void KeyScript::SleepUntil(std::int64_t microseconds) {
  if (next < waiting.size()) return;
  inner.SleepUntil(microseconds);
}

}  // namespace platform
