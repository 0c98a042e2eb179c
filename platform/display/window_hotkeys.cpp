// SDL's scancode and modifier values are used as SDL defines them; only the window includes
// this file's caller, and the tests give it the same values.
#include "platform/display/window_hotkeys.h"

#include <SDL2/SDL_keyboard.h>

namespace platform::display {
namespace {

WindowHotkey HotkeyOf(int scancode, unsigned modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  if (alt && !ctrl && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
    return WindowHotkey::kFullscreen;
  }
  if (ctrl && !alt && scancode == SDL_SCANCODE_F5) return WindowHotkey::kScreenshot;
  if (ctrl && !alt && scancode == SDL_SCANCODE_F6) return WindowHotkey::kNextFilter;
  if (ctrl && !alt && scancode == SDL_SCANCODE_F7) return WindowHotkey::kRecordGif;
  return WindowHotkey::kNone;
}

}  // namespace

bool HotkeyFilter::Filter(int sdlScancode, bool pressed, bool repeat, unsigned modifiers,
                          WindowHotkey& fired) {
  fired = WindowHotkey::kNone;
  if (sdlScancode < 0 || static_cast<std::size_t>(sdlScancode) >= held.size()) return false;
  bool& isHeld = held[static_cast<std::size_t>(sdlScancode)];
  if (!pressed) {
    // The release of a hotkey's key is the window's too, whatever was let go first.
    const bool ours = isHeld;
    isHeld = false;
    return ours;
  }
  if (isHeld) return true;  // a repeat of a hotkey
  // Only a fresh press starts one: a key already down reached the PC and must be released there.
  if (repeat) return false;
  fired = HotkeyOf(sdlScancode, modifiers);
  isHeld = fired != WindowHotkey::kNone;
  return isHeld;
}

}  // namespace platform::display
