// Scripted key presses: keys the keyboard receives at fixed moments of a run, so that tests and
// recordings can press keys without a person. KeyScript wraps any display and feeds the keys'
// scan codes in with the display's own, at the moments the run reports as it presents its
// pictures; the runtime knows nothing of scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace platform {

// A moment of a run, as --press, --screenshot and the key script name it.
struct RunMoment {
  enum class When {
    kTitle,      // "title", while the title card is drawn: before the title pause waits
    kPauseTick,  // "tN", `at` ticks into the title pause
    kFrame,      // "fK", during frame `at` (from 1), before its key poll
  };
  When when = When::kTitle;
  std::int64_t at = 0;
};

// Parses "title", "tN" or "fK", N and K decimal numbers without a sign or a leading zero (K from
// 1). Empty for anything else; how late a moment may be is the caller's to say.
std::optional<RunMoment> ParseMoment(std::string_view text);

struct ScriptedKey : RunMoment {
  // The bytes of the press and then of the release, as port 60h delivers them.
  std::vector<std::uint8_t> scanCodes;
  // The text the key was given as, for messages.
  std::string text;
};

// Parses "KEY@WHEN" (KEY a printable ASCII character, a key name of the US layout such as Esc,
// F1, Up, LShift, or CtrlBreak; WHEN a moment). Empty on a malformed argument.
std::optional<ScriptedKey> ParseScriptedKey(std::string_view text);

// The names ParseScriptedKey accepts for KEY besides single characters, in the order the help
// lists them.
std::vector<std::string_view> ScriptedKeyNames();

// A display with scripted keys: at each key's moment its bytes join the scan codes that the
// display itself has, after them. Each key is pressed once; a key whose moment never comes
// (a tick after the pause ended) is never pressed. Everything else goes to the display.
class KeyScript : public Display {
 public:
  // The display is not owned and outlives the script.
  KeyScript(Display& display, std::vector<ScriptedKey> keys);

  bool EnterGraphicsMode(std::string& failure) override { return inner.EnterGraphicsMode(failure); }
  void RestoreStartMode() override { inner.RestoreStartMode(); }
  // Queues the keys whose moment has come, then shows the picture.
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override;
  // The display's own scan codes first, then the scripted ones.
  std::optional<std::uint8_t> NextScanCode() override;
  std::int64_t NowMicroseconds() override { return inner.NowMicroseconds(); }
  // Returns at once while scripted bytes wait, as a display does when a key arrives.
  void SleepUntil(std::int64_t microseconds) override;
  bool CloseRequested() override { return inner.CloseRequested(); }
  bool KeyboardAttached() override { return inner.KeyboardAttached(); }
  bool ShowsPictures() const override { return inner.ShowsPictures(); }
  bool DrawsOnTheTerminal() const override { return inner.DrawsOnTheTerminal(); }
  Console& ConsoleBeside(Console& process) override { return inner.ConsoleBeside(process); }
  void ShowStatus(std::string_view text, std::int64_t frame, std::int64_t lastFrame,
                  bool playing) override {
    inner.ShowStatus(text, frame, lastFrame, playing);
  }

 private:
  void Queue(ScriptedKey::When when, std::int64_t upTo);

  Display& inner;
  std::vector<ScriptedKey> keys;
  std::vector<bool> pressed;          // per key: its bytes have been queued
  std::vector<std::uint8_t> waiting;  // scripted bytes not yet read, from `next` on
  std::size_t next = 0;
  int titlePauses = 0;  // title pauses begun; only the first has scripted keys
};

}  // namespace platform
