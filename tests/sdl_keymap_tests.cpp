// The window's pure parts: SDL keys to set-1 scan code bytes, where the 4:3 picture goes in a
// window, the whole-number enlargement before the linear step, and the palette widening.
#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/sdl_keymap.h"
#include "platform/display/sdl_window.h"
#include "platform/display/window_geometry.h"
#include "runtime/us_layout.h"

namespace {

using platform::ScanBytes;
using platform::display::ScanCodesFor;
using Bytes = std::vector<std::uint8_t>;

Bytes AsVector(const ScanBytes& scan) {
  EXPECT_GE(scan.count, 0);
  EXPECT_LE(scan.count, static_cast<int>(scan.bytes.size()));
  return Bytes(scan.bytes.begin(), scan.bytes.begin() + scan.count);
}

TEST(KeyMap, PressAndReleaseBytes) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    Bytes press;
    Bytes release;
  };
  const Case cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {"1", SDL_SCANCODE_1, {0x02}, {0x82}},
      {"0", SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {"=", SDL_SCANCODE_EQUALS, {0x0D}, {0x8D}},
      {"Backspace", SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
      {"Tab", SDL_SCANCODE_TAB, {0x0F}, {0x8F}},
      {"Q", SDL_SCANCODE_Q, {0x10}, {0x90}},
      {"P", SDL_SCANCODE_P, {0x19}, {0x99}},
      {"Enter", SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {"left Ctrl", SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {"A", SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {"L", SDL_SCANCODE_L, {0x26}, {0xA6}},
      {"'", SDL_SCANCODE_APOSTROPHE, {0x28}, {0xA8}},
      {"`", SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
      {"left Shift", SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {"backslash", SDL_SCANCODE_BACKSLASH, {0x2B}, {0xAB}},
      {"Z", SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {"M", SDL_SCANCODE_M, {0x32}, {0xB2}},
      {"/", SDL_SCANCODE_SLASH, {0x35}, {0xB5}},
      {"right Shift", SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
      {"keypad *", SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
      {"left Alt", SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {"Space", SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {"Caps Lock", SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}},
      {"F1", SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {"F10", SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, {0xC5}},
      {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, {0x46}, {0xC6}},
      {"keypad 7", SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {"keypad 8", SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
      {"keypad -", SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
      {"keypad +", SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
      {"keypad 0", SDL_SCANCODE_KP_0, {0x52}, {0xD2}},
      {"keypad .", SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
      {"F11", SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {"F12", SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"right Ctrl", SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"keypad /", SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {"right Alt", SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {"Home", SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {"Up", SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"Page Up", SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
      {"Left", SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"Right", SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"End", SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
      {"Down", SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
      {"Page Down", SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
      {"Insert", SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
      {"Delete", SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {"Pause", SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsVector(ScanCodesFor(c.key, true)), c.press);
    EXPECT_EQ(AsVector(ScanCodesFor(c.key, false)), c.release);
  }
}

// The window and the US layout table agree: every key of the table, found by SDL's name for it,
// sends the make code (after E0h when extended) that the table gives it.
TEST(KeyMap, EveryKeyOfTheLayoutSendsItsLayoutScanCode) {
  const std::map<std::string_view, const char*> sdlNames = {
      {"Esc", "Escape"},        {"Enter", "Return"},       {"PgUp", "PageUp"},
      {"PgDn", "PageDown"},     {"Ins", "Insert"},         {"Del", "Delete"},
      {"LShift", "Left Shift"}, {"RShift", "Right Shift"}, {"LCtrl", "Left Ctrl"},
      {"RCtrl", "Right Ctrl"},  {"LAlt", "Left Alt"},      {"RAlt", "Right Alt"},
  };
  for (const runtime::LayoutKey& key : runtime::kUsLayout) {
    std::string name;
    if (key.name.empty()) {
      name = std::string(1, key.shifted >= 'A' && key.shifted <= 'Z' ? key.shifted : key.normal);
    } else {
      const auto renamed = sdlNames.find(key.name);
      name = renamed != sdlNames.end() ? renamed->second : std::string(key.name);
    }
    SCOPED_TRACE(name);
    const SDL_Scancode sdl = SDL_GetScancodeFromName(name.c_str());
    ASSERT_NE(sdl, SDL_SCANCODE_UNKNOWN) << "SDL has no key of this name";
    Bytes press;
    if (key.extended) press.push_back(0xE0);
    press.push_back(key.scanCode);
    EXPECT_EQ(AsVector(ScanCodesFor(sdl, true)), press);
  }
}

TEST(KeyMap, KeysThePcLacksGiveNothing) {
  const int keys[] = {SDL_SCANCODE_UNKNOWN,        SDL_SCANCODE_LGUI,
                      SDL_SCANCODE_RGUI,           SDL_SCANCODE_APPLICATION,
                      SDL_SCANCODE_AUDIOPLAY,      SDL_SCANCODE_F13,
                      SDL_SCANCODE_NONUSBACKSLASH, -1,
                      SDL_NUM_SCANCODES,           100000};
  for (const int key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ScanCodesFor(key, true).count, 0);
    EXPECT_EQ(ScanCodesFor(key, false).count, 0);
  }
}

// Over every SDL scancode: each key the PC has sends bytes no other key sends, a release is
// its press with bit 7 set on the last byte, and only Pause uses E1h.
TEST(KeyMap, EveryMappedKeyIsDistinctAndReleasesConsistently) {
  std::map<Bytes, int> owner;
  int mapped = 0;
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
    const Bytes press = AsVector(ScanCodesFor(key, true));
    if (press.empty()) continue;
    SCOPED_TRACE(SDL_GetScancodeName(static_cast<SDL_Scancode>(key)));
    ++mapped;
    const auto [it, inserted] = owner.emplace(press, key);
    EXPECT_TRUE(inserted) << "same bytes as scancode " << it->second;
    if (key == SDL_SCANCODE_PAUSE) continue;
    ASSERT_LE(press.size(), 2u);
    EXPECT_LT(press.back(), 0x80);
    if (press.size() == 2) {
      EXPECT_EQ(press[0], 0xE0);
    }
    Bytes release = press;
    release.back() |= 0x80;
    EXPECT_EQ(AsVector(ScanCodesFor(key, false)), release);
  }
  // 101 keys, less Print Screen, which the map leaves out.
  EXPECT_EQ(mapped, 100);
}

TEST(WindowScaling, PictureRectangleIsCentred4By3) {
  struct Case {
    int width;
    int height;
    platform::display::PictureRect expected;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},        // the default window: no bars
      {1920, 1080, {240, 0, 1440, 1080}},  // pillarbox
      {800, 800, {0, 100, 800, 600}},      // letterbox
      {1920, 1440, {0, 0, 1920, 1440}},    // the default window at HiDPI scale 2
      {640, 400, {53, 0, 533, 400}},       // 533.3 rounds down
      {1001, 1000, {0, 124, 1001, 751}},   // 750.75 rounds up
      {3, 1, {1, 0, 1, 1}},                // 1.33 rounds to 1
      {1, 1, {0, 0, 1, 1}},
      {0, 720, {0, 0, 0, 0}},  // minimised: nothing to draw
      {960, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const platform::display::PictureRect rect = platform::display::FitPicture(c.width, c.height);
    EXPECT_EQ(rect, c.expected) << rect.x << "," << rect.y << " " << rect.width << "x"
                                << rect.height;
    EXPECT_LE(rect.x + rect.width, c.width);
    EXPECT_LE(rect.y + rect.height, c.height);
  }
}

TEST(WindowScaling, IntegerFactorsReachTheDestination) {
  struct Case {
    int width;
    int height;
    int maxWidth;
    int maxHeight;
    platform::display::ScaleFactors expected;
  };
  const Case cases[] = {
      {960, 720, 0, 0, {3, 4}},    // 960x800, shrunk to 720 rows
      {1440, 1080, 0, 0, {5, 6}},  // 1600x1200
      {800, 600, 0, 0, {3, 3}},    // 960x600: rows exact
      {320, 200, 0, 0, {1, 1}},    // exact
      {321, 201, 0, 0, {2, 2}},    // one pixel over: next factor
      {100, 50, 0, 0, {1, 1}},     // smaller than the picture: never below 1
      {0, 0, 0, 0, {1, 1}},
      {2880, 2160, 2048, 2048, {6, 10}},  // capped to what a texture can hold
      {2880, 2160, 100, 100, {1, 1}},     // a cap below the picture still leaves 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " max " +
                 std::to_string(c.maxWidth));
    const platform::display::ScaleFactors factors =
        platform::display::IntegerFactors(c.width, c.height, c.maxWidth, c.maxHeight);
    EXPECT_EQ(factors, c.expected) << factors.x << "x" << factors.y;
  }
}

TEST(WindowPalette, ComponentsWidenToFullScaleInArgbOrder) {
  std::array<std::uint8_t, 768> palette{};
  const auto set = [&](int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    palette[entry * 3] = r;
    palette[entry * 3 + 1] = g;
    palette[entry * 3 + 2] = b;
  };
  set(1, 0, 0, 42);
  set(14, 63, 63, 21);
  set(15, 63, 63, 63);
  set(100, 1, 16, 32);
  set(200, 0x40 | 5, 0xC0 | 10, 0x80 | 20);  // the DAC keeps the low 6 bits
  set(255, 63, 0, 0);

  std::array<std::uint32_t, 256> table{};
  table.fill(0x12345678);
  platform::display::BuildArgbTable(palette, table);

  struct Case {
    int entry;
    std::uint32_t argb;
  };
  const Case cases[] = {
      {0, 0xFF000000},   {1, 0xFF0000AA},   {14, 0xFFFFFF55},  {15, 0xFFFFFFFF},
      {100, 0xFF044182}, {200, 0xFF142851}, {255, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(table[c.entry], c.argb) << std::hex << table[c.entry];
  }
}

}  // namespace
