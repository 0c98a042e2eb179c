// The page's keys: every KeyboardEvent.code of a 101-key keyboard sends the bytes that the
// window sends for the same physical key (two tables written from two naming schemes, so a
// key sent to the wrong code shows as a mismatch), and keys the PC lacks send nothing.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/display/sdl_keymap.h"
#include "platform/web/web_keymap.h"
#include "runtime/us_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AsVector(const platform::ScanBytes& scan) {
  return Bytes(scan.bytes.begin(), scan.bytes.begin() + scan.count);
}

struct Twin {
  const char* code;
  SDL_Scancode sdl;
};

// The physical keys of the 101-key keyboard by their KeyboardEvent.code and their SDL name.
constexpr Twin kTwins[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit2", SDL_SCANCODE_2},
    {"Digit3", SDL_SCANCODE_3},
    {"Digit4", SDL_SCANCODE_4},
    {"Digit5", SDL_SCANCODE_5},
    {"Digit6", SDL_SCANCODE_6},
    {"Digit7", SDL_SCANCODE_7},
    {"Digit8", SDL_SCANCODE_8},
    {"Digit9", SDL_SCANCODE_9},
    {"Digit0", SDL_SCANCODE_0},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"KeyQ", SDL_SCANCODE_Q},
    {"KeyW", SDL_SCANCODE_W},
    {"KeyE", SDL_SCANCODE_E},
    {"KeyR", SDL_SCANCODE_R},
    {"KeyT", SDL_SCANCODE_T},
    {"KeyY", SDL_SCANCODE_Y},
    {"KeyU", SDL_SCANCODE_U},
    {"KeyI", SDL_SCANCODE_I},
    {"KeyO", SDL_SCANCODE_O},
    {"KeyP", SDL_SCANCODE_P},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Enter", SDL_SCANCODE_RETURN},
    {"ControlLeft", SDL_SCANCODE_LCTRL},
    {"KeyA", SDL_SCANCODE_A},
    {"KeyS", SDL_SCANCODE_S},
    {"KeyD", SDL_SCANCODE_D},
    {"KeyF", SDL_SCANCODE_F},
    {"KeyG", SDL_SCANCODE_G},
    {"KeyH", SDL_SCANCODE_H},
    {"KeyJ", SDL_SCANCODE_J},
    {"KeyK", SDL_SCANCODE_K},
    {"KeyL", SDL_SCANCODE_L},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"KeyZ", SDL_SCANCODE_Z},
    {"KeyX", SDL_SCANCODE_X},
    {"KeyC", SDL_SCANCODE_C},
    {"KeyV", SDL_SCANCODE_V},
    {"KeyB", SDL_SCANCODE_B},
    {"KeyN", SDL_SCANCODE_N},
    {"KeyM", SDL_SCANCODE_M},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"ShiftRight", SDL_SCANCODE_RSHIFT},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"AltLeft", SDL_SCANCODE_LALT},
    {"Space", SDL_SCANCODE_SPACE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},
    {"F1", SDL_SCANCODE_F1},
    {"F2", SDL_SCANCODE_F2},
    {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5},
    {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7},
    {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    {"Numpad7", SDL_SCANCODE_KP_7},
    {"Numpad8", SDL_SCANCODE_KP_8},
    {"Numpad9", SDL_SCANCODE_KP_9},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"Numpad4", SDL_SCANCODE_KP_4},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad6", SDL_SCANCODE_KP_6},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"Numpad1", SDL_SCANCODE_KP_1},
    {"Numpad2", SDL_SCANCODE_KP_2},
    {"Numpad3", SDL_SCANCODE_KP_3},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"F11", SDL_SCANCODE_F11},
    {"F12", SDL_SCANCODE_F12},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"AltRight", SDL_SCANCODE_RALT},
    {"Home", SDL_SCANCODE_HOME},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"End", SDL_SCANCODE_END},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},
    {"Pause", SDL_SCANCODE_PAUSE},
};

TEST(WebKeyMap, EveryKeySendsWhatTheWindowSends) {
  for (const Twin& twin : kTwins) {
    SCOPED_TRACE(twin.code);
    for (const bool pressed : {true, false}) {
      const Bytes bytes = AsVector(platform::web::ScanCodesForKeyCode(twin.code, pressed));
      EXPECT_EQ(bytes, AsVector(platform::display::ScanCodesFor(twin.sdl, pressed)))
          << (pressed ? "press" : "release");
      // Every key but Pause (nothing on release) sends something.
      if (pressed || std::string_view(twin.code) != "Pause") {
        EXPECT_FALSE(bytes.empty());
      }
    }
  }
}

TEST(WebKeyMap, EveryKeyOfTheLayoutCanBeTyped) {
  std::set<Bytes> sent;
  for (const Twin& twin : kTwins)
    sent.insert(AsVector(platform::web::ScanCodesForKeyCode(twin.code, true)));
  for (const runtime::LayoutKey& key : runtime::kUsLayout) {
    SCOPED_TRACE(static_cast<int>(key.scanCode));
    const Bytes expected = key.extended ? Bytes{0xE0, key.scanCode} : Bytes{key.scanCode};
    EXPECT_EQ(sent.count(expected), 1u);
  }
}

TEST(WebKeyMap, KeysThePcLacksSendNothing) {
  for (const char* code :
       {"MetaLeft", "ContextMenu", "IntlBackslash", "NumpadEqual", "AudioVolumeUp", "Key", "KeyAA",
        "Keya", "Digit", "Digit10", "F13", "", "PrintScreen"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(platform::web::ScanCodesForKeyCode(code, true).count, 0);
    EXPECT_EQ(platform::web::ScanCodesForKeyCode(code, false).count, 0);
  }
}

}  // namespace
