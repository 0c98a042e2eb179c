// SDL scancode -> PC set-1 scan code, in one table indexed by the SDL scancode. Keys the
// 101-key US keyboard lacks (GUI keys, media keys, the ISO extra key, ...) map to nothing.
#include "platform/display/sdl_keymap.h"

#include <SDL2/SDL_scancode.h>

#include <iterator>

namespace platform::display {
namespace {

constexpr std::uint8_t kExtendedPrefix = 0xE0;
constexpr std::uint8_t kReleaseBit = 0x80;
// The one key that sends E1h: Pause, without Ctrl. It has no release code.
constexpr std::array<std::uint8_t, 6> kPauseSequence = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

// One table entry: the make code, and whether the key sends E0h before it.
struct KeyCode {
  std::uint8_t code = 0;
  bool extended = false;
};

struct Mapping {
  SDL_Scancode key;
  KeyCode pc;
};

constexpr KeyCode Plain(std::uint8_t code) { return {code, false}; }
constexpr KeyCode Extended(std::uint8_t code) { return {code, true}; }

constexpr Mapping kMappings[] = {
    {SDL_SCANCODE_ESCAPE, Plain(0x01)},
    {SDL_SCANCODE_1, Plain(0x02)},
    {SDL_SCANCODE_2, Plain(0x03)},
    {SDL_SCANCODE_3, Plain(0x04)},
    {SDL_SCANCODE_4, Plain(0x05)},
    {SDL_SCANCODE_5, Plain(0x06)},
    {SDL_SCANCODE_6, Plain(0x07)},
    {SDL_SCANCODE_7, Plain(0x08)},
    {SDL_SCANCODE_8, Plain(0x09)},
    {SDL_SCANCODE_9, Plain(0x0A)},
    {SDL_SCANCODE_0, Plain(0x0B)},
    {SDL_SCANCODE_MINUS, Plain(0x0C)},
    {SDL_SCANCODE_EQUALS, Plain(0x0D)},
    {SDL_SCANCODE_BACKSPACE, Plain(0x0E)},
    {SDL_SCANCODE_TAB, Plain(0x0F)},
    {SDL_SCANCODE_Q, Plain(0x10)},
    {SDL_SCANCODE_W, Plain(0x11)},
    {SDL_SCANCODE_E, Plain(0x12)},
    {SDL_SCANCODE_R, Plain(0x13)},
    {SDL_SCANCODE_T, Plain(0x14)},
    {SDL_SCANCODE_Y, Plain(0x15)},
    {SDL_SCANCODE_U, Plain(0x16)},
    {SDL_SCANCODE_I, Plain(0x17)},
    {SDL_SCANCODE_O, Plain(0x18)},
    {SDL_SCANCODE_P, Plain(0x19)},
    {SDL_SCANCODE_LEFTBRACKET, Plain(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, Plain(0x1B)},
    {SDL_SCANCODE_RETURN, Plain(0x1C)},
    {SDL_SCANCODE_LCTRL, Plain(0x1D)},
    {SDL_SCANCODE_A, Plain(0x1E)},
    {SDL_SCANCODE_S, Plain(0x1F)},
    {SDL_SCANCODE_D, Plain(0x20)},
    {SDL_SCANCODE_F, Plain(0x21)},
    {SDL_SCANCODE_G, Plain(0x22)},
    {SDL_SCANCODE_H, Plain(0x23)},
    {SDL_SCANCODE_J, Plain(0x24)},
    {SDL_SCANCODE_K, Plain(0x25)},
    {SDL_SCANCODE_L, Plain(0x26)},
    {SDL_SCANCODE_SEMICOLON, Plain(0x27)},
    {SDL_SCANCODE_APOSTROPHE, Plain(0x28)},
    {SDL_SCANCODE_GRAVE, Plain(0x29)},
    {SDL_SCANCODE_LSHIFT, Plain(0x2A)},
    {SDL_SCANCODE_BACKSLASH, Plain(0x2B)},
    {SDL_SCANCODE_Z, Plain(0x2C)},
    {SDL_SCANCODE_X, Plain(0x2D)},
    {SDL_SCANCODE_C, Plain(0x2E)},
    {SDL_SCANCODE_V, Plain(0x2F)},
    {SDL_SCANCODE_B, Plain(0x30)},
    {SDL_SCANCODE_N, Plain(0x31)},
    {SDL_SCANCODE_M, Plain(0x32)},
    {SDL_SCANCODE_COMMA, Plain(0x33)},
    {SDL_SCANCODE_PERIOD, Plain(0x34)},
    {SDL_SCANCODE_SLASH, Plain(0x35)},
    {SDL_SCANCODE_RSHIFT, Plain(0x36)},
    {SDL_SCANCODE_KP_MULTIPLY, Plain(0x37)},
    {SDL_SCANCODE_LALT, Plain(0x38)},
    {SDL_SCANCODE_SPACE, Plain(0x39)},
    {SDL_SCANCODE_CAPSLOCK, Plain(0x3A)},
    {SDL_SCANCODE_F1, Plain(0x3B)},
    {SDL_SCANCODE_F2, Plain(0x3C)},
    {SDL_SCANCODE_F3, Plain(0x3D)},
    {SDL_SCANCODE_F4, Plain(0x3E)},
    {SDL_SCANCODE_F5, Plain(0x3F)},
    {SDL_SCANCODE_F6, Plain(0x40)},
    {SDL_SCANCODE_F7, Plain(0x41)},
    {SDL_SCANCODE_F8, Plain(0x42)},
    {SDL_SCANCODE_F9, Plain(0x43)},
    {SDL_SCANCODE_F10, Plain(0x44)},
    {SDL_SCANCODE_NUMLOCKCLEAR, Plain(0x45)},
    {SDL_SCANCODE_SCROLLLOCK, Plain(0x46)},
    {SDL_SCANCODE_KP_7, Plain(0x47)},
    {SDL_SCANCODE_KP_8, Plain(0x48)},
    {SDL_SCANCODE_KP_9, Plain(0x49)},
    {SDL_SCANCODE_KP_MINUS, Plain(0x4A)},
    {SDL_SCANCODE_KP_4, Plain(0x4B)},
    {SDL_SCANCODE_KP_5, Plain(0x4C)},
    {SDL_SCANCODE_KP_6, Plain(0x4D)},
    {SDL_SCANCODE_KP_PLUS, Plain(0x4E)},
    {SDL_SCANCODE_KP_1, Plain(0x4F)},
    {SDL_SCANCODE_KP_2, Plain(0x50)},
    {SDL_SCANCODE_KP_3, Plain(0x51)},
    {SDL_SCANCODE_KP_0, Plain(0x52)},
    {SDL_SCANCODE_KP_PERIOD, Plain(0x53)},
    {SDL_SCANCODE_F11, Plain(0x57)},
    {SDL_SCANCODE_F12, Plain(0x58)},
    // The keys an enhanced keyboard added, told apart from their older twins by E0h.
    {SDL_SCANCODE_KP_ENTER, Extended(0x1C)},
    {SDL_SCANCODE_RCTRL, Extended(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, Extended(0x35)},
    {SDL_SCANCODE_RALT, Extended(0x38)},
    {SDL_SCANCODE_HOME, Extended(0x47)},
    {SDL_SCANCODE_UP, Extended(0x48)},
    {SDL_SCANCODE_PAGEUP, Extended(0x49)},
    {SDL_SCANCODE_LEFT, Extended(0x4B)},
    {SDL_SCANCODE_RIGHT, Extended(0x4D)},
    {SDL_SCANCODE_END, Extended(0x4F)},
    {SDL_SCANCODE_DOWN, Extended(0x50)},
    {SDL_SCANCODE_PAGEDOWN, Extended(0x51)},
    {SDL_SCANCODE_INSERT, Extended(0x52)},
    {SDL_SCANCODE_DELETE, Extended(0x53)},
};

// A slip in the table above (a key listed twice, two keys sending the same bytes) fails the
// build instead of sending the wrong key.
constexpr bool EveryKeyAndCodeOnce() {
  for (std::size_t i = 0; i < std::size(kMappings); ++i) {
    for (std::size_t j = i + 1; j < std::size(kMappings); ++j) {
      const Mapping& a = kMappings[i];
      const Mapping& b = kMappings[j];
      if (a.key == b.key) return false;
      if (a.pc.code == b.pc.code && a.pc.extended == b.pc.extended) return false;
    }
  }
  return true;
}
static_assert(EveryKeyAndCodeOnce());

// kMappings spread out by SDL scancode, built at compile time; code 0 means "no such key".
constexpr std::array<KeyCode, SDL_NUM_SCANCODES> kTable = [] {
  std::array<KeyCode, SDL_NUM_SCANCODES> table{};
  for (const Mapping& mapping : kMappings) table[mapping.key] = mapping.pc;
  return table;
}();

}  // namespace

ScanBytes ScanCodesFor(int sdlScancode, bool pressed) {
  ScanBytes result;
  if (sdlScancode == SDL_SCANCODE_PAUSE) {
    if (pressed) {
      result.bytes = kPauseSequence;
      result.count = static_cast<int>(kPauseSequence.size());
    }
    return result;
  }
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return result;
  const KeyCode key = kTable[static_cast<std::size_t>(sdlScancode)];
  if (key.code == 0) return result;
  if (key.extended) result.bytes[result.count++] = kExtendedPrefix;
  result.bytes[result.count++] =
      pressed ? key.code : static_cast<std::uint8_t>(key.code | kReleaseBit);
  return result;
}

}  // namespace platform::display
