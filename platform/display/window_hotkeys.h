// The window's own keys: Alt+Enter (fullscreen), Ctrl+F5 (screenshot), Ctrl+F6 (the next
// filter: sharp, nearest, crt) and Ctrl+F7 (GIF start and stop). They belong to the front end:
// neither their press, their repeats nor their release reaches the PC's keyboard. The modifier
// itself does, as any press of Alt or Ctrl would.
#pragma once

#include <array>

namespace platform::display {

enum class WindowHotkey { kNone, kFullscreen, kScreenshot, kNextFilter, kRecordGif };

class HotkeyFilter {
 public:
  // Called by the window for every key event (SDL scancode, press or release, repeat, the
  // SDL modifier state). True when the event belongs to the window and must not reach the PC;
  // `fired` is then the hotkey a fresh press asks for (kNone for repeats and releases).
  bool Filter(int sdlScancode, bool pressed, bool repeat, unsigned modifiers, WindowHotkey& fired);

 private:
  // Keys whose press was taken as a hotkey and whose release is still to come.
  std::array<bool, 512> held{};
};

}  // namespace platform::display
